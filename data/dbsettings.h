#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <sys/types.h>
#include <utility>

// Where the program's database is: an SQLite file encrypted with SQLCipher (the default), or a
// PostgreSQL server named by a libpq connection URI, which several computers share.
struct DatabaseLocation {
    QString file;     // used when url is empty
    QString password; // the file's key; a server's password follows libpq's own conventions
    QString url;      // "postgresql://pedassess@school-server/pedassess?sslmode=require"
    // Keys tried in turn when `password` does not fit the file: the one a change of key was
    // putting in place when it stopped, the keys earlier changes retired (for copies made
    // before them), then the built-in default that older files use.
    QStringList otherKeys;

    bool onServer() const { return !url.isEmpty(); }
    static DatabaseLocation ofFile(const QString& file, const QString& password) { return {file, password, {}, {}}; }
    static DatabaseLocation ofServer(const QString& url) { return {{}, {}, url, {}}; }
};

// How many copies of the database file stay: the newest of each of the latest `daily` days,
// `weekly` ISO weeks and `monthly` months that have copies (0: none for that period).
struct CopiesKept {
    int daily = 0;
    int weekly = 0;
    int monthly = 0;
};

// Where the value of a setting came from.
struct SettingOrigin {
    enum class Kind { Environment, UserFile, SystemFile, Default };
    Kind kind = Kind::Default;
    QString where; // the variable's name or the file's absolute path; empty for the default

    bool isSet() const { return kind != Kind::Default; }
    // In Russian: "переменная окружения PEDASSESS_DB_PASSWORD", "файл пользователя /home/...".
    QString describe() const;
};

// Where the database lies and what opens it. The settings are read as Qt reads them on Linux:
// the user's file (~/.config/pedassess/pedassess.ini), then the system-wide one of the
// computer (/etc/xdg/pedassess/pedassess.ini, after XDG_CONFIG_DIRS), so that an administrator
// sets up every user of a computer at once; an environment variable wins over both.
namespace dbsettings {
// The settings that hold the file's keys; all three are secrets.
inline const QString kPasswordKey = QStringLiteral("database/password");
inline const QString kPendingKey = QStringLiteral("database/new-password");
inline const QString kRetiredKeysKey = QStringLiteral("database/old-passwords");
// The settings of the copies of the database file, as the settings files name them.
namespace backupkeys {
inline const QString folder = QStringLiteral("backup/folder");
inline const QString daily = QStringLiteral("backup/daily");
inline const QString dailyKept = QStringLiteral("backup/daily-kept");
inline const QString weeklyKept = QStringLiteral("backup/weekly-kept");
inline const QString monthlyKept = QStringLiteral("backup/monthly-kept");
} // namespace backupkeys

// The key database/file, by default "baza.dat" in the current working directory.
QString databaseFile();
// The environment variable PEDASSESS_DB_PASSWORD where set, else the key database/password of
// the settings files, else the built-in default. An empty password means an unencrypted file.
QString databasePassword();
// The built-in key: public, since every copy of the program holds it.
QString defaultPassword();
// Whether this computer has a key of its own: the variable or database/password in a settings
// file. Without one the built-in key is tried.
bool keyIsSet();
// The key database/new-password: the new key while a change of key is under way (and left
// there when it stopped halfway); empty otherwise.
QString pendingPassword();
// The key database/old-passwords: the keys earlier changes of key replaced, newest first, kept
// so that copies made before a change still open.
QStringList retiredPasswords();
// The environment variable PEDASSESS_DATABASE_URL where set, else the key database/url of the
// settings file; empty (the file) when neither is.
QString databaseUrl();
// The server when a URL is set, else the file with its password.
DatabaseLocation location();
// A server when the text is a libpq connection URI ("postgresql://...") or "key=value"
// string, else a file opened with databasePassword(): the tools' way of naming a database.
DatabaseLocation locationOf(const QString& fileOrUrl);
// The user's settings file (INI format): where the settings are written unless told otherwise.
QString settingsFile();
// The computer's system-wide settings file, under the first folder of XDG_CONFIG_DIRS.
QString systemSettingsFile();
// Every file the settings are read from, the first to hold a key giving its value: the user's
// files, then the system-wide ones.
QStringList settingsFiles();
// Where the value of `key` comes from.
SettingOrigin originOf(const QString& key);
// The value of `key` as the program reads it (null when nowhere set).
QVariant value(const QString& key);
// The keys set in any of the settings files.
QStringList keysInFiles();
// Whether a key is a secret: its value is never printed.
bool isSecret(const QString& key);
// Writes `values` into the settings file `file` (a null value removes the key). The file holds
// a secret: it is readable by its owner only (0600), or also by the group `group` (0640); the
// mode is set before anything is written. Throws DbError with the cause.
void storeSecrets(const QString& file, const QList<std::pair<QString, QVariant>>& values,
                  std::optional<gid_t> group = std::nullopt);
// The folder of the database file's copies: the key backup/folder, else "backups" beside the
// file.
QString backupFolder(const QString& databaseFile);
// How many copies stay: the newest of each of the latest days (backup/daily-kept, 7), ISO weeks
// (backup/weekly-kept, 4) and months (backup/monthly-kept, 12) that have copies.
CopiesKept copiesKept();
// Whether the program makes a copy at its first start of a day: the key backup/daily, on by
// default.
bool dailyBackup();
} // namespace dbsettings
