/*
 * Holds what the pedassess-db commands share: shared output streams, terminal input with the echo
 * turned off, random passwords, file groups and modes, and making a new database. For a new file,
 * createDatabase(Options) runs in a fixed order. It checks that the file is absent, resolves the
 * group, and takes or stores the key. Then it creates the tables, protects the file, prints and
 * wipes the key, and hints at the path the program uses.
 */
#include "data/dberror.h"
#include "data/drafts.h"
#include "data/passwords.h"
#include "data/pgconnection.h"
#include "data/rekey.h"
#include "data/schema.h"
#include "data/storedresults.h"
#include "tools/db/tool.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace dbtool {

QTextStream& out()
{
    // A function-local static, made on first use and shared by every caller. Output is buffered,
    // so callers flush with Qt::flush where order matters.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

QString readLine(const QString& prompt, bool secret)
{
    // The prompt goes out only on a terminal, so piped input produces no prompt text.
    const bool terminal = isatty(STDIN_FILENO);
    if (terminal) {
        err() << prompt << Qt::flush;
    }
    termios saved{};
    if (terminal && secret) {
        // The terminal's settings are saved and echo is cleared, then restored after the read so
        // the terminal is left as it was.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // One stream is kept for every call, because a QTextStream may read ahead. A fresh stream per
    // call could lose the second of two piped lines, such as a name and then a password.
    static QTextStream in(stdin);
    QString line = in.readLine();
    if (terminal && secret) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter that was typed was not echoed, so a newline is printed in its place.
        err() << "\n";
    }
    return line;
}

QString generatePassword()
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < 12; ++i)
        password += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return password;
}

std::optional<gid_t> groupOf(const Options& options)
{
    // An empty group name means the file stays readable by its owner only.
    if (options.group.isEmpty())
        return std::nullopt;
    const group* found = getgrnam(options.group.toLocal8Bit().constData());
    if (!found)
        throw DbError(QStringLiteral("Группа «%1» не найдена. Создайте её (sudo addgroup %1) и добавьте в неё "
                                     "учителей (sudo adduser ИМЯ %1) или укажите существующую группу.")
                          .arg(options.group));
    return found->gr_gid;
}

// A settings file that already lets its group read it keeps that group.
std::optional<gid_t> groupKeptBy(const QString& settingsFile)
{
    struct stat info {};
    // A file that cannot be stat'ed, for example one that does not exist, keeps no group.
    if (::stat(QFile::encodeName(settingsFile).constData(), &info) == 0 && (info.st_mode & S_IRGRP))
        return info.st_gid;
    return std::nullopt;
}

void printKey(const Options& options, const QString& key)
{
    if (options.showKey)
        out() << "Ключ базы данных: " << key << "\n";
}

// The file's mode and group: its owner's alone, or its group's too.
void protectDatabaseFile(const QString& file, std::optional<gid_t> group)
{
    const QByteArray path = QFile::encodeName(file);
    // A uid of -1 leaves the owner unchanged. chmod runs only if chown succeeded or no group was
    // given. The first failure throws with the errno text.
    if ((group && ::chown(path.constData(), uid_t(-1), *group) != 0)
        || ::chmod(path.constData(), group ? 0660 : 0600) != 0)
        throw DbError(DbError::Cause::CannotOpen, file, QString::fromLocal8Bit(std::strerror(errno)));
}

// The key of a new file: the one set in a variable or the settings, else a new one, stored in
// the settings file the options name before the file is made.
QString keyForNewFile(const Options& options)
{
    // A key already set, by a variable or in the settings, is used as it is and nothing new is
    // stored.
    const SettingOrigin origin = dbsettings::originOf(kPasswordKey);
    if (origin.isSet()) {
        out() << "Ключ базы данных взят из настроек: " << origin.describe() << "\n";
        return dbsettings::databasePassword();
    }
    const QString settings = options.system ? dbsettings::systemSettingsFile() : dbsettings::settingsFile();
    const QString key = keychange::newKey();
    // groupOf may throw here before anything is stored.
    dbsettings::storeSecrets(settings, {{kPasswordKey, key}}, groupOf(options));
    out() << "Создан новый ключ базы данных; он записан в файл настроек " << settings << "\n";
    return key;
}

// Where the program will look, when the new file is elsewhere.
void hintWhereTheProgramLooks(const QString& file)
{
    // Absolute paths are compared so that a relative name and its full path count as the same
    // file.
    const QString looked = QFileInfo(dbsettings::databaseFile()).absoluteFilePath();
    if (looked != QFileInfo(file).absoluteFilePath())
        out() << "Программа, запущенная из этой папки, ищет базу данных по пути " << looked
              << "; чтобы она открывала новый файл, задайте database/file=" << QFileInfo(file).absoluteFilePath()
              << " в файле настроек (" << dbsettings::settingsFile() << " или " << dbsettings::systemSettingsFile()
              << ").\n";
}

// A new file, or the tables in a database on a server that has none of them.
std::unique_ptr<Connection> createDatabase(const DatabaseLocation& location)
{
    std::unique_ptr<Connection> connection;
    if (location.onServer()) {
        connection = PgConnection::open(location.url);
        // A server database that already has the program's tables is refused, so its rows are
        // never touched.
        if (schema::hasTables(*connection))
            throw DbError(QStringLiteral("В базе данных «%1» уже есть таблицы программы; они не будут изменены.")
                              .arg(connection->place()));
    } else {
        connection = SqliteConnection::open(location.file, location.password, SqliteConnection::Mode::CreateNew);
    }
    schema::createTables(*connection);
    answers::createTable(*connection);
    drafts::createTable(*connection);
    return connection;
}

std::unique_ptr<Connection> createDatabase(const Options& options)
{
    if (!options.url.isEmpty())
        return createDatabase(DatabaseLocation::ofServer(options.url));
    // The absence check comes before groupOf and keyForNewFile. An existing file, or a group that
    // is not found, then fails before a new key is stored.
    SqliteConnection::requireAbsent(options.file); // before any key is made for it
    const std::optional<gid_t> group = groupOf(options);
    QString key = keyForNewFile(options);
    auto connection = createDatabase(DatabaseLocation::ofFile(options.file, key));
    // place() gives the path of the file the connection made.
    protectDatabaseFile(connection->place(), group);
    printKey(options, key);
    out() << Qt::flush;
    // The key is wiped only after it has been printed and flushed.
    passwords::wipe(key);
    hintWhereTheProgramLooks(options.file);
    return connection;
}

void reportCreated(const Connection& connection)
{
    if (connection.engine() == Connection::Engine::Sqlite)
        out() << "Создан файл базы данных " << connection.place() << "\n";
    else
        out() << "Созданы таблицы в базе данных " << connection.place() << "\n";
}

qint64 addUser(Connection& connection, const QString& fio, const QString& passwordHash, int role)
{
    connection.execute(sql::addUserWithRole, params::newUserWithRole(fio, passwordHash, role));
    // The new user's id is read back as the largest id in users.
    return connection.fetch(QStringLiteral("select max(id) from users"), {}).value(0, 0).toLongLong();
}

} // namespace dbtool
