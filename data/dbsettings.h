#pragma once

#include <QString>

// Where the program's database is: an SQLite file encrypted with SQLCipher (the default), or a
// PostgreSQL server named by a libpq connection URI, which several computers share.
struct DatabaseLocation {
    QString file;     // used when url is empty
    QString password; // the file's key; a server's password follows libpq's own conventions
    QString url;      // "postgresql://pedassess@school-server/pedassess?sslmode=require"

    bool onServer() const { return !url.isEmpty(); }
    static DatabaseLocation ofFile(const QString& file, const QString& password) { return {file, password, {}}; }
    static DatabaseLocation ofServer(const QString& url) { return {{}, {}, url}; }
};

// Where the database lies and what opens it.
namespace dbsettings {
// "baza.dat" in the current working directory.
QString databaseFile();
// The environment variable PEDASSESS_DB_PASSWORD where set, else the key database/password of
// the settings file, else the built-in default. An empty password means an unencrypted file.
QString databasePassword();
// The environment variable PEDASSESS_DATABASE_URL where set, else the key database/url of the
// settings file; empty (the file) when neither is.
QString databaseUrl();
// The server when a URL is set, else the file with its password.
DatabaseLocation location();
// A server when the text is a libpq connection URI ("postgresql://...") or "key=value"
// string, else a file opened with databasePassword(): the tools' way of naming a database.
DatabaseLocation locationOf(const QString& fileOrUrl);
// The settings file (INI format) that the functions above read.
QString settingsFile();
// The folder of the database file's copies: the key backup/folder, else "backups" beside the
// file.
QString backupFolder(const QString& databaseFile);
// How many copies are kept: the key backup/keep, 30 by default.
int backupsKept();
// Whether the program makes a copy at its first start of a day: the key backup/daily, on by
// default.
bool dailyBackup();
} // namespace dbsettings
