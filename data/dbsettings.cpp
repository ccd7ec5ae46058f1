/*
 * Reads and writes the program's database settings. value() takes an environment variable for the
 * password and URL keys where one is set, and otherwise asks QSettings for the user's INI file
 * with its system-wide fallbacks. The other accessors read through value(); location and
 * locationOf turn them into a DatabaseLocation, adding the pending, retired and built-in keys as
 * further keys to try. originOf and keysInFiles open the same list of files one by one to find
 * where a key is set. storeSecrets sets a file's mode and group before and after QSettings writes
 * it, throwing DbError through failOn when a system call fails.
 */
#include "data/dbsettings.h"

#include "data/dberror.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Default, and any kind not listed, falls through to the default wording after the switch.
QString SettingOrigin::describe() const
{
    switch (kind) {
    case Kind::Environment:
        return QStringLiteral("переменная окружения %1").arg(where);
    case Kind::UserFile:
        return QStringLiteral("файл пользователя %1").arg(where);
    case Kind::SystemFile:
        return QStringLiteral("общий файл компьютера %1").arg(where);
    case Kind::Default:
        break;
    }
    return QStringLiteral("значение по умолчанию");
}

namespace dbsettings {

namespace {
const char* const kPasswordVariable = "PEDASSESS_DB_PASSWORD";
const char* const kUrlVariable = "PEDASSESS_DATABASE_URL";
// The built-in key returned by defaultPassword; locationOf puts it after the pending and retired
// keys.
const char* const kDefaultPassword = "Kp7zQ2mv#41";
const QString kFileKey = QStringLiteral("database/file");
const QString kUrlKey = QStringLiteral("database/url");
const QString kOrganisation = QStringLiteral("pedassess");
const QString kApplication = QStringLiteral("pedassess");

// Qt's own reading: the user's file, falling back to the system-wide ones.
QSettings openSettings()
{
    // A new object on each call, so every read goes to what the files hold at that moment.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
}

// The environment variable that overrides a key, if any.
const char* variableOf(const QString& key)
{
    // Only these two keys can come from the environment; all others are read from files alone.
    if (key == kPasswordKey)
        return kPasswordVariable;
    if (key == kUrlKey)
        return kUrlVariable;
    return nullptr;
}

QString userFolder()
{
    // An unset or empty XDG_CONFIG_HOME means ~/.config, as in the XDG base directory rule.
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    return home.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : home;
}

QStringList systemFolders()
{
    // Empty parts are dropped, so "a::b:" gives two folders; with none, /etc/xdg is used.
    QStringList folders = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (folders.isEmpty())
        folders << QStringLiteral("/etc/xdg");
    return folders;
}

// The application's file in a folder, then the organisation's (Qt reads both).
QStringList filesIn(const QStringList& folders)
{
    // Application files of all folders come before any organisation file: for folder u,
    // u/pedassess/pedassess.ini, then u/pedassess.ini.
    QStringList files;
    for (const QString& folder : folders)
        files << QDir(folder).filePath(kOrganisation + QLatin1Char('/') + kApplication + QStringLiteral(".ini"));
    for (const QString& folder : folders)
        files << QDir(folder).filePath(kOrganisation + QStringLiteral(".ini"));
    return files;
}

[[noreturn]] void failOn(const QString& file, const char* step)
{
    // errno is read at once after the failing call; the engine text names the call, e.g. "chmod:
    // Permission denied".
    throw DbError(DbError::Cause::SettingsUnwritable, file,
                  QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno))));
}

// The file exists with the mode and group it must have before a secret goes into it.
void protect(const QString& file, std::optional<gid_t> group)
{
    const QByteArray path = QFile::encodeName(file);
    // Opened only to make the file exist, with no truncation, so its content stays. 0600 applies
    // only when the file is created; an existing file gets its mode from the chmod below.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        failOn(file, "open");
    ::close(fd);
    // An owner of -1 leaves the owner unchanged and sets only the group.
    if (group && ::chown(path.constData(), uid_t(-1), *group) != 0)
        failOn(file, "chown");
    // The mode is set after the group, on every call, whether or not the file was just created.
    if (::chmod(path.constData(), group ? 0640 : 0600) != 0)
        failOn(file, "chmod");
}
} // namespace

QString databaseFile()
{
    const QString file = value(kFileKey).toString().trimmed();
    // An empty or blank setting gives "baza.dat", a path relative to the working directory.
    return file.isEmpty() ? QStringLiteral("baza.dat") : file;
}

QString databasePassword()
{
    const QVariant set = value(kPasswordKey);
    // Only a setting found nowhere falls back to the built-in key; an empty one stays empty.
    return set.isNull() ? defaultPassword() : set.toString();
}

QString defaultPassword()
{
    return QString::fromLatin1(kDefaultPassword);
}

bool keyIsSet()
{
    return !value(kPasswordKey).isNull();
}

QString pendingPassword()
{
    return value(kPendingKey).toString();
}

QStringList retiredPasswords()
{
    return value(kRetiredKeysKey).toStringList();
}

QString databaseUrl()
{
    return value(kUrlKey).toString().trimmed();
}

DatabaseLocation location()
{
    // A URL, from the environment or a file, wins over any database file setting.
    const QString url = databaseUrl();
    if (!url.isEmpty())
        return DatabaseLocation::ofServer(url);
    return locationOf(databaseFile());
}

DatabaseLocation locationOf(const QString& fileOrUrl)
{
    static const QRegularExpression server(QStringLiteral("^(postgres(ql)?://|\\s*\\w+\\s*=)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (server.match(fileOrUrl).hasMatch())
        return DatabaseLocation::ofServer(fileOrUrl);
    DatabaseLocation file = DatabaseLocation::ofFile(fileOrUrl, databasePassword());
    // Order: pending, retired (newest first), built-in. Empty keys, the main password and
    // duplicates are skipped: with password P, retired {A, P} and built-in D, the list is {A, D}.
    for (const QString& key : QStringList{pendingPassword()} + retiredPasswords() + QStringList{defaultPassword()}) {
        if (!key.isEmpty() && key != file.password && !file.otherKeys.contains(key))
            file.otherKeys << key;
    }
    return file;
}

QString settingsFile()
{
    return openSettings().fileName();
}

QString systemSettingsFile()
{
    // systemFolders is never empty, so first() is the application file of the first system folder.
    return filesIn(systemFolders()).first();
}

QStringList settingsFiles()
{
    return filesIn({userFolder()}) + filesIn(systemFolders());
}

SettingOrigin originOf(const QString& key)
{
    // A variable that is set but empty still counts as the environment.
    if (const char* variable = variableOf(key); variable && qEnvironmentVariableIsSet(variable))
        return {SettingOrigin::Kind::Environment, QString::fromLatin1(variable)};
    const QStringList user = filesIn({userFolder()});
    for (const QString& file : settingsFiles()) {
        // The files are searched in settingsFiles order, the order in which their values take
        // effect; a file is called the user's when it is among the user folder's files.
        if (QFileInfo::exists(file) && QSettings(file, QSettings::IniFormat).contains(key))
            return {user.contains(file) ? SettingOrigin::Kind::UserFile : SettingOrigin::Kind::SystemFile, file};
    }
    return {};
}

QVariant value(const QString& key)
{
    if (const char* variable = variableOf(key); variable && qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    return openSettings().value(key);
}

QStringList keysInFiles()
{
    QStringList keys;
    // Files that do not exist are skipped; each key is listed once, in the order first seen.
    for (const QString& file : settingsFiles()) {
        if (!QFileInfo::exists(file))
            continue;
        for (const QString& key : QSettings(file, QSettings::IniFormat).allKeys()) {
            if (!keys.contains(key))
                keys << key;
        }
    }
    return keys;
}

bool isSecret(const QString& key)
{
    // A substring match in any case: "database/old-passwords" and any name containing "key" count
    // as secrets.
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive)
           || key.contains(QLatin1String("key"), Qt::CaseInsensitive);
}

void storeSecrets(const QString& file, const QList<std::pair<QString, QVariant>>& values, std::optional<gid_t> group)
{
    const QString folder = QFileInfo(file).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        failOn(file, "mkdir");
    // The group's members must reach the file: they need to pass the folder (by its name only).
    struct stat info {};
    const QByteArray path = QFile::encodeName(folder);
    // Only with a group: adds search permission for the group and others (0011) and keeps the
    // other bits, so members reach the file by its name without listing the folder.
    if (group
        && (::stat(path.constData(), &info) != 0 || ::chmod(path.constData(), (info.st_mode & 07777) | 0011) != 0))
        failOn(file, "chmod");
    // The first protect comes before any write, so a secret never lands in a file with a wider
    // mode.
    protect(file, group);
    {
        QSettings settings(file, QSettings::IniFormat);
        for (const auto& [key, value] : values) {
            if (value.isNull())
                settings.remove(key);
            else
                settings.setValue(key, value);
        }
        // A failed write shows in status() only after sync(), hence the check here.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            throw DbError(DbError::Cause::SettingsUnwritable, file, QStringLiteral("QSettings::sync"));
    }
    // Qt writes a new file and puts it in place: its group is the writer's again.
    protect(file, group);
}

QString backupFolder(const QString& databaseFile)
{
    // The database file's folder is made absolute, so "baza.dat" yields backups in the working
    // directory.
    const QString beside = QFileInfo(databaseFile).absoluteDir().filePath(QStringLiteral("backups"));
    // Read from the settings files alone; no environment variable applies.
    return openSettings().value(backupkeys::folder, beside).toString();
}

CopiesKept copiesKept()
{
    const QSettings settings = openSettings();
    const auto count = [&](const QString& key, int byDefault) {
        // Negative values become 0, and text that is not a number reads as 0.
        return std::max(0, settings.value(key, byDefault).toInt());
    };
    return {count(backupkeys::dailyKept, 7), count(backupkeys::weeklyKept, 4), count(backupkeys::monthlyKept, 12)};
}

bool dailyBackup()
{
    // Unset means on.
    return openSettings().value(backupkeys::daily, true).toBool();
}

} // namespace dbsettings
