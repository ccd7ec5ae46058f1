#pragma once

#include <QString>

// Where the database file lies and which password opens it.
namespace dbsettings {
// "baza.dat" in the current working directory.
QString databaseFile();
// The environment variable PEDASSESS_DB_PASSWORD where set, else the key database/password of
// the settings file, else the built-in default. An empty password means an unencrypted file.
QString databasePassword();
// The settings file (INI format) that databasePassword() reads.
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
