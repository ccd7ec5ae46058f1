// config and rekey: the settings in force, and a new key for a file.

#include "data/connect.h"
#include "data/dberror.h"
#include "data/filecare.h"
#include "data/pgconnection.h"
#include "tools/db/progress.h"
#include "tools/db/tool.h"

#include <QFileInfo>
#include <QStringList>

namespace dbtool {

namespace {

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
        return value.toString().isEmpty() ? QStringLiteral("пустой (файл не зашифрован)")
                                          : QStringLiteral("задан (скрыт)");
    }
    if (key == kPendingKey)
        return QStringLiteral("задан (скрыт): смена ключа не завершена, повторите pedassess-db rekey");
    if (key == QLatin1String("database/url"))
        return value.toString().trimmed().isEmpty() ? QStringLiteral("не задан (база данных — файл)")
                                                    : PgConnection::withoutPassword(value.toString().trimmed());
    if (key == QLatin1String("backup/folder"))
        return dbsettings::backupFolder(QFileInfo(dbsettings::databaseFile()).absoluteFilePath());
    if (key == QLatin1String("backup/keep"))
        return QString::number(dbsettings::backupsKept());
    if (key == QLatin1String("backup/daily"))
        return dbsettings::dailyBackup() ? QStringLiteral("да") : QStringLiteral("нет");
    if (dbsettings::isSecret(key))
        return QStringLiteral("задан (скрыт)");
    return value.toString();
}

} // namespace

int config(const Options&)
{
    out() << "Настройки читаются по порядку, действует первое найденное значение:\n"
             "  переменные окружения PEDASSESS_DB_PASSWORD и PEDASSESS_DATABASE_URL\n";
    for (const QString& file : dbsettings::settingsFiles())
        out() << "  " << file << (QFileInfo::exists(file) ? "" : " (файла нет)") << "\n";
    out() << "  значения по умолчанию\n\n";
    QStringList keys{QStringLiteral("database/file"), kPasswordKey,
                     QStringLiteral("database/url"),  QStringLiteral("backup/folder"),
                     QStringLiteral("backup/keep"),   QStringLiteral("backup/daily")};
    if (dbsettings::originOf(kPendingKey).isSet())
        keys.insert(2, kPendingKey);
    for (const QString& key : dbsettings::keysInFiles()) {
        if (!keys.contains(key))
            keys << key;
    }
    for (const QString& key : keys)
        out() << key << " = " << shownValue(key) << "\n    откуда: " << dbsettings::originOf(key).describe() << "\n";
    return 0;
}

namespace {

// The settings file that gets the new key: the one that holds the current key, else the one
// the options name.
QString settingsForNewKey(const Options& options, const SettingOrigin& current)
{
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
    DatabaseLocation location = dbsettings::locationOf(options.file);
    const QString file = QFileInfo(location.file).absoluteFilePath();
    if (const QStringList users = filecare::processesUsing(file); !users.isEmpty())
        throw DbError(QStringLiteral("Файл базы данных «%1» сейчас открыт (процессы: %2). Закройте программу на всех "
                                     "компьютерах и повторите команду.")
                          .arg(file, users.join(QStringLiteral(", "))));
    auto connection = openFileFindingKey(location);
    const std::optional<gid_t> group = options.group.isEmpty() ? groupKeptBy(settings) : groupOf(options);
    if (!dbsettings::pendingPassword().isEmpty() && location.password == dbsettings::pendingPassword()) {
        // An earlier change put the file in place but stopped before the settings.
        dbsettings::storeSecrets(settings, {{kPasswordKey, location.password}, {kPendingKey, QVariant()}}, group);
        out() << "Завершена прерванная смена ключа.\n";
    }
    const QString newKey = generateKey();
    // Until the settings take the new key, it waits beside the old one: whichever the file has
    // when anything stops, opening finds it.
    dbsettings::storeSecrets(settings, {{kPendingKey, newKey}}, group);
    stopAt("new-key-stored");
    const QString copy = file + QStringLiteral(".rekey");
    try {
        Progress progress(QStringLiteral("Переписано страниц"));
        filecare::writeRekeyedCopy(*connection, copy, newKey, progress.callback());
        stopAt("copy-written");
        connection.reset();
        filecare::replaceFile(copy, file);
    } catch (...) {
        QFile::remove(copy);
        dbsettings::storeSecrets(settings, {{kPendingKey, QVariant()}}, group);
        throw;
    }
    stopAt("file-replaced");
    dbsettings::storeSecrets(settings, {{kPasswordKey, newKey}, {kPendingKey, QVariant()}}, group);
    out() << "Ключ файла базы данных «" << file << "» заменён новым; он записан в файл настроек " << settings << "\n";
    printKey(options, newKey);
    if (current.kind == SettingOrigin::Kind::Environment)
        out() << "Запишите новый ключ в переменную PEDASSESS_DB_PASSWORD: она действует вместо файла настроек.\n";
    return 0;
}

} // namespace dbtool
