#include "data/dbsettings.h"

#include <QSettings>

namespace dbsettings {

namespace {
const char* const kPasswordVariable = "PEDASSESS_DB_PASSWORD";
const char* const kDefaultPassword = "Kp7zQ2mv#41";

QSettings openSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("pedassess"),
                     QStringLiteral("pedassess"));
}
} // namespace

QString databaseFile()
{
    return QStringLiteral("baza.dat");
}

QString databasePassword()
{
    if (qEnvironmentVariableIsSet(kPasswordVariable))
        return qEnvironmentVariable(kPasswordVariable);
    return openSettings().value(QStringLiteral("database/password"), QString::fromLatin1(kDefaultPassword)).toString();
}

QString settingsFile()
{
    return openSettings().fileName();
}

} // namespace dbsettings
