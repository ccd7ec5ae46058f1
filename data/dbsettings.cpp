#include "data/dbsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>

namespace dbsettings {

namespace {
const char* const kPasswordVariable = "PEDASSESS_DB_PASSWORD";
const char* const kUrlVariable = "PEDASSESS_DATABASE_URL";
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

QString databaseUrl()
{
    if (qEnvironmentVariableIsSet(kUrlVariable))
        return qEnvironmentVariable(kUrlVariable).trimmed();
    return openSettings().value(QStringLiteral("database/url")).toString().trimmed();
}

DatabaseLocation location()
{
    const QString url = databaseUrl();
    if (!url.isEmpty())
        return DatabaseLocation::ofServer(url);
    return DatabaseLocation::ofFile(databaseFile(), databasePassword());
}

DatabaseLocation locationOf(const QString& fileOrUrl)
{
    static const QRegularExpression server(QStringLiteral("^(postgres(ql)?://|\\s*\\w+\\s*=)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (server.match(fileOrUrl).hasMatch())
        return DatabaseLocation::ofServer(fileOrUrl);
    return DatabaseLocation::ofFile(fileOrUrl, databasePassword());
}

QString settingsFile()
{
    return openSettings().fileName();
}

QString backupFolder(const QString& databaseFile)
{
    const QString beside = QFileInfo(databaseFile).absoluteDir().filePath(QStringLiteral("backups"));
    return openSettings().value(QStringLiteral("backup/folder"), beside).toString();
}

int backupsKept()
{
    return std::max(1, openSettings().value(QStringLiteral("backup/keep"), 30).toInt());
}

bool dailyBackup()
{
    return openSettings().value(QStringLiteral("backup/daily"), true).toBool();
}

} // namespace dbsettings
