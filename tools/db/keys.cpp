// config and rekey: the settings in force, and a new key for a file.

#include "data/connect.h"
#include "data/dberror.h"
#include "data/filecare.h"
#include "data/pgconnection.h"
#include "data/rekey.h"
#include "tools/db/progress.h"
#include "tools/db/tool.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace dbtool {

namespace {

// Turns a settings key into the text config prints. database/file is shown with its full path. The
// database key is shown only as unset, empty or hidden, never by value, and the URL without its
// password. Backup keys show the values dbsettings resolves, not the stored ones. Other secret
// keys are hidden, and everything else is shown as stored.
QString shownValue(const QString& key)
{
    const QVariant value = dbsettings::value(key);
    if (key == QLatin1String("database/file")) {
        const QString file = dbsettings::databaseFile();
        return QStringLiteral("%1 (полный путь %2)").arg(file, QFileInfo(file).absoluteFilePath());
    }
    if (key == kPasswordKey) {
        if (value.isNull())
            return QStringLiteral("не задан: действует встроенный общедоступный ключ (смените его командой "
                                  "pedassess-db rekey)");
        // A null value and an empty one are reported differently: null means the built-in key
        // applies, while empty means an unencrypted file.
        return value.toString().isEmpty() ? QStringLiteral("пустой (файл не зашифрован)")
                                          : QStringLiteral("задан (скрыт)");
    }
    if (key == kPendingKey)
        return QStringLiteral("задан (скрыт): смена ключа не завершена, повторите pedassess-db rekey");
    if (key == QLatin1String("database/url"))
        return value.toString().trimmed().isEmpty() ? QStringLiteral("не задан (база данных — файл)")
                                                    : PgConnection::withoutPassword(value.toString().trimmed());
    namespace keys = dbsettings::backupkeys;
    if (key == keys::folder)
        return dbsettings::backupFolder(QFileInfo(dbsettings::databaseFile()).absoluteFilePath());
    if (key == keys::dailyKept)
        return QString::number(dbsettings::copiesKept().daily);
    if (key == keys::weeklyKept)
        return QString::number(dbsettings::copiesKept().weekly);
    if (key == keys::monthlyKept)
        return QString::number(dbsettings::copiesKept().monthly);
    if (key == keys::daily)
        return dbsettings::dailyBackup() ? QStringLiteral("да") : QStringLiteral("нет");
    if (dbsettings::isSecret(key))
        return QStringLiteral("задан (скрыт)");
    return value.toString();
}

// The copies of the file: their folder, how many there are and their size, and the newest.
void describeCopies(const QString& file)
{
    // The sizes of all copies are summed. The last entry of backupsOf's list is reported as the
    // newest, with the time madeAt gives for it.
    const QString folder = dbsettings::backupFolder(file);
    const QStringList copies = filecare::backupsOf(file, folder);
    qint64 bytes = 0;
    for (const QString& copy : copies)
        bytes += QFileInfo(copy).size();
    out() << "\nРезервные копии файла " << file << ":\n  папка " << folder
          << (QFileInfo::exists(folder) ? "" : " (папки ещё нет)") << "\n  копий: " << copies.size()
          << ", общий размер: " << QLocale(QLocale::Russian).formattedDataSize(bytes) << " (" << bytes << " байт)\n";
    if (copies.isEmpty())
        out() << "  последней копии нет\n";
    else
        out() << "  последняя копия: " << copies.last() << " ("
              << filecare::madeAt(copies.last()).toString(QStringLiteral("dd.MM.yyyy HH:mm")) << ")\n";
}

} // namespace

int config(const Options&)
{
    // Prints the lookup order, then each key with its shown value and its origin: the known keys
    // first in fixed order, then any other key found in the files. Copies are described only when
    // no database URL is in force.
    out() << "Настройки читаются по порядку, действует первое найденное значение:\n"
             "  переменные окружения PEDASSESS_DB_PASSWORD и PEDASSESS_DATABASE_URL\n";
    for (const QString& file : dbsettings::settingsFiles())
        out() << "  " << file << (QFileInfo::exists(file) ? "" : " (файла нет)") << "\n";
    out() << "  значения по умолчанию\n\n";
    namespace backupkeys = dbsettings::backupkeys;
    QStringList keys{
        QStringLiteral("database/file"), kPasswordKey,           QStringLiteral("database/url"), backupkeys::folder,
        backupkeys::dailyKept,           backupkeys::weeklyKept, backupkeys::monthlyKept,        backupkeys::daily};
    // The pending key is inserted right after database/password, and only when some source sets
    // it.
    if (dbsettings::originOf(kPendingKey).isSet())
        keys.insert(2, kPendingKey);
    // Keys already listed are skipped, so each key is printed once.
    for (const QString& key : dbsettings::keysInFiles()) {
        if (!keys.contains(key))
            keys << key;
    }
    for (const QString& key : keys)
        out() << key << " = " << shownValue(key) << "\n    откуда: " << dbsettings::originOf(key).describe() << "\n";
    if (dbsettings::databaseUrl().isEmpty())
        describeCopies(QFileInfo(dbsettings::databaseFile()).absoluteFilePath());
    return 0;
}

namespace {

// The settings file that gets the new key: the one that holds the current key, else the one
// the options name.
QString settingsForNewKey(const Options& options, const SettingOrigin& current)
{
    // A key in the user's file overrides the system file, so asking for --system is refused there.
    // Otherwise, a file that already holds the key gets the new one. When the key comes from the
    // environment or is unset, --system picks the system file and its absence picks the user's
    // settings file.
    if (current.kind == SettingOrigin::Kind::UserFile && options.system)
        throw DbError(QStringLiteral("Ключ базы данных задан в файле пользователя %1, и он действует вместо общего "
                                     "файла компьютера. Уберите из него ключ database/password или выполните "
                                     "команду без --system.")
                          .arg(current.where));
    if (current.kind == SettingOrigin::Kind::UserFile || current.kind == SettingOrigin::Kind::SystemFile)
        return current.where;
    return options.system ? dbsettings::systemSettingsFile() : dbsettings::settingsFile();
}

} // namespace

// Refuses when a URL is given. It also refuses when the key comes from the environment, unless
// --show-key is set, because the command cannot rewrite the variable. It then picks the settings
// file and group and runs the key change with page progress, reporting when it completed an
// interrupted change.
int rekey(const Options& options)
{
    if (!options.url.isEmpty())
        throw DbError(QStringLiteral("Команда rekey меняет ключ файла базы данных; у базы данных на сервере ключа "
                                     "нет (её защищают пароль пользователя сервера и права доступа)."));
    const SettingOrigin current = dbsettings::originOf(kPasswordKey);
    if (current.kind == SettingOrigin::Kind::Environment && !options.showKey)
        throw DbError(QStringLiteral("Ключ базы данных задан переменной окружения PEDASSESS_DB_PASSWORD, а её "
                                     "команда изменить не может. Уберите переменную (новый ключ запишется в файл "
                                     "настроек) или выполните команду с --show-key и запишите показанный ключ в "
                                     "переменную."));
    const QString settings = settingsForNewKey(options, current);
    // Without --group, the group is taken from the chosen settings file; otherwise it is the group
    // the options name.
    const std::optional<gid_t> group = options.group.isEmpty() ? groupKeptBy(settings) : groupOf(options);
    Progress progress(QStringLiteral("Переписано страниц"));
    const keychange::Outcome outcome =
        keychange::run(dbsettings::locationOf(options.file), settings, group, {}, progress.callback());
    if (outcome.finishedInterrupted)
        out() << "Завершена прерванная смена ключа.\n";
    out() << "Ключ файла базы данных «" << outcome.file << "» заменён новым; он записан в файл настроек " << settings
          << "\n";
    printKey(options, outcome.newKey);
    // When the key comes from the environment, the variable still overrides the file, so the user
    // is told to put the new key there.
    if (current.kind == SettingOrigin::Kind::Environment)
        out() << "Запишите новый ключ в переменную PEDASSESS_DB_PASSWORD: она действует вместо файла настроек.\n";
    return 0;
}

} // namespace dbtool
