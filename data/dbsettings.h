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
} // namespace dbsettings
