// pedassess-db: creates databases for the program, as files or on a PostgreSQL server, and
// copies one into another; it never overwrites or adds to one that holds data.
//   pedassess-db init [--file F | --url URL] [--admin NAME] [--generate-password]
//                     [--system] [--group NAME] [--show-key]
//     A new file, or the tables in an empty database on a server, with the first
//     administrator, whose name and password are asked on the terminal, or read as two
//     lines from standard input when it is not a terminal. Unless a key is set (variable or
//     settings), a new file gets a random key of its own, stored in the user's settings file
//     (--system: the computer's); the file and the settings file are readable by their owner
//     only, or also by the group NAME. The key is printed only with --show-key.
//   pedassess-db demo [--file F | --url URL] [--teachers N --results M [--without-answers]]
//                     [--system] [--group NAME] [--show-key]
//     The same with an administrator and teachers with results spread over months, to try
//     every window; with N and M, N teachers sharing one password and M results in all.
//     The generated passwords are printed once. Each result comes with the statements
//     ticked for it, and its percentages are those of these statements; with
//     --without-answers (large files for measurements) the results alone are kept, as in a
//     file whose results were stored before it had the table of answers.
//   pedassess-db upgrade [--file F | --url URL]
//     Adds to an older database (by default the one the program opens: the server in the
//     settings, else the file) the table that keeps the statements ticked for each result,
//     the one that keeps the ticks of an unfinished questionnaire and the index of results by
//     user and date; changes no row, and leaves a database that has them as it is. A users
//     table made without the program's collation (names in the order of their codes) is
//     rebuilt with it, every row with its id kept.
//   pedassess-db config
//     The settings in force and where each comes from; secrets are never printed.
//   pedassess-db rekey [--file F] [--system] [--group NAME] [--show-key]
//     A new random key for an existing file: a copy under the new key is checked before it
//     replaces the file, and only then do the settings change; the earlier keys stay in the
//     settings (database/old-passwords) for the copies made under them.
//   pedassess-db check [--file F]
//     The engine's full check of every page; says whether the file is sound.
//   pedassess-db backup [--file F] [--to FOLDER]
//     A consistent copy while programs use the file, named by date and time; FOLDER by
//     default backup/folder, else "backups" beside F. Of the copies there the newest of each
//     of the latest 7 days, 4 weeks and 12 months stay (backup/daily-kept, weekly-kept,
//     monthly-kept).
//   pedassess-db restore COPY [--file F]
//     Puts a copy back after checking it, with the file's owner, group and mode; refused while
//     a program has the file open. The current file is kept beside it.
//   pedassess-db export [--file F | --url URL] --format xlsx|csv --out FILE [--filter TEXT]
//     Everybody's results, as the statistics window lists them (by name, newest first),
//     narrowed to the names containing TEXT, as an Excel workbook or CSV.
//   pedassess-db copy --from SOURCE --to TARGET [--system] [--group NAME] [--show-key]
//     Every table (users, results, their answers, unfinished questionnaires), each row with
//     its ids and dates, in one transaction, into a target without rows (a new file, an empty
//     database on a server, or one with empty tables), whose missing tables are made; a target
//     that holds rows is refused and nothing is copied. SOURCE and TARGET: a file or a URL. A
//     new file gets its key and mode as init gives them, and appears only once whole.

#include "data/Unit2.h"
#include "data/connect.h"
#include "data/database.h"
#include "data/dbcopy.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/drafts.h"
#include "data/filecare.h"
#include "data/passwords.h"
#include "data/pgconnection.h"
#include "data/rekey.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "exports/resulttable.h"
#include "model/catalogue.h"
#include "model/places.h"
#include "model/scoring.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <random>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QTextStream& out()
{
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
    const bool terminal = isatty(STDIN_FILENO);
    if (terminal) {
        err() << prompt << Qt::flush;
    }
    termios saved{};
    if (terminal && secret) {
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    static QTextStream in(stdin);
    QString line = in.readLine();
    if (terminal && secret) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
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

struct Options {
    QString command;
    QString file = dbsettings::databaseFile();
    bool fileNamed = false; // --file given, rather than the file of the settings
    QString url;
    QString from;
    QString to;
    QString admin;
    bool generatePassword = false;
    int teachers = 0;
    int results = 0;
    QString format;
    QString outFile;
    QString copy;
    QString filter;
    bool withoutAnswers = false;
    bool system = false; // the key goes into the computer's settings file
    QString group;       // the group that may read the file and the key
    bool showKey = false;
};

using dbsettings::kPasswordKey;
using dbsettings::kPendingKey;

std::optional<gid_t> groupOf(const Options& options)
{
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
    if (::stat(QFile::encodeName(settingsFile).constData(), &info) == 0 && (info.st_mode & S_IRGRP))
        return info.st_gid;
    return std::nullopt;
}

// The file's mode and group: its owner's alone, or its group's too.
void protectDatabaseFile(const QString& file, std::optional<gid_t> group)
{
    const QByteArray path = QFile::encodeName(file);
    if ((group && ::chown(path.constData(), uid_t(-1), *group) != 0)
        || ::chmod(path.constData(), group ? 0660 : 0600) != 0)
        throw DbError(DbError::Cause::CannotOpen, file, QString::fromLocal8Bit(std::strerror(errno)));
}

void printKey(const Options& options, const QString& key)
{
    if (options.showKey)
        out() << "Ключ базы данных: " << key << "\n";
}

// The key of a new file: the one set in a variable or the settings, else a new one, stored in
// the settings file the options name before the file is made.
QString keyForNewFile(const Options& options)
{
    const SettingOrigin origin = dbsettings::originOf(kPasswordKey);
    if (origin.isSet()) {
        out() << "Ключ базы данных взят из настроек: " << origin.describe() << "\n";
        return dbsettings::databasePassword();
    }
    const QString settings = options.system ? dbsettings::systemSettingsFile() : dbsettings::settingsFile();
    const QString key = keychange::newKey();
    dbsettings::storeSecrets(settings, {{kPasswordKey, key}}, groupOf(options));
    out() << "Создан новый ключ базы данных; он записан в файл настроек " << settings << "\n";
    return key;
}

// Where the program will look, when the new file is elsewhere.
void hintWhereTheProgramLooks(const QString& file)
{
    const QString looked = QFileInfo(dbsettings::databaseFile()).absoluteFilePath();
    if (looked != QFileInfo(file).absoluteFilePath())
        out() << "Программа, запущенная из этой папки, ищет базу данных по пути " << looked
              << "; чтобы она открывала новый файл, задайте database/file=" << QFileInfo(file).absoluteFilePath()
              << " в файле настроек (" << dbsettings::settingsFile() << " или " << dbsettings::systemSettingsFile()
              << ").\n";
}

int usage()
{
    err() << "Использование:\n"
             "  pedassess-db init [--file ФАЙЛ | --url АДРЕС] [--admin ФИО] [--generate-password]\n"
             "                    [--system] [--group ГРУППА] [--show-key]\n"
             "  pedassess-db demo [--file ФАЙЛ | --url АДРЕС] [--teachers N --results M [--without-answers]]\n"
             "                    [--system] [--group ГРУППА] [--show-key]\n"
             "  pedassess-db upgrade [--file ФАЙЛ | --url АДРЕС]\n"
             "  pedassess-db config\n"
             "  pedassess-db rekey [--file ФАЙЛ] [--system] [--group ГРУППА] [--show-key]\n"
             "  pedassess-db copy --from ФАЙЛ_ИЛИ_АДРЕС --to ФАЙЛ_ИЛИ_АДРЕС [--system] [--group ГРУППА] [--show-key]\n"
             "  pedassess-db check [--file ФАЙЛ]\n"
             "  pedassess-db backup [--file ФАЙЛ] [--to ПАПКА]\n"
             "  pedassess-db restore КОПИЯ [--file ФАЙЛ]\n"
             "  pedassess-db export [--file ФАЙЛ | --url АДРЕС] --format xlsx|csv --out ФАЙЛ [--filter ТЕКСТ]\n"
             "АДРЕС — адрес базы данных на сервере PostgreSQL, например\n"
             "  postgresql://pedassess@school-server/pedassess?sslmode=require\n"
             "(пароль сервера — в ~/.pgpass или в переменной PGPASSWORD).\n";
    return 2;
}

// A new file, or the tables in a database on a server that has none of them.
std::unique_ptr<Connection> createDatabase(const DatabaseLocation& location)
{
    std::unique_ptr<Connection> connection;
    if (location.onServer()) {
        connection = PgConnection::open(location.url);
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
    SqliteConnection::requireAbsent(options.file); // before any key is made for it
    const std::optional<gid_t> group = groupOf(options);
    const QString key = keyForNewFile(options);
    auto connection = createDatabase(DatabaseLocation::ofFile(options.file, key));
    protectDatabaseFile(connection->place(), group);
    printKey(options, key);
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
    return connection.fetch(QStringLiteral("select max(id) from users"), {}).value(0, 0).toLongLong();
}

int init(const Options& options)
{
    QString name = options.admin;
    if (name.isEmpty())
        name = readLine(QStringLiteral("ФИО администратора: "), false);
    if (name.isEmpty()) {
        err() << "ФИО администратора не может быть пустым.\n";
        return 1;
    }
    QString password;
    if (options.generatePassword) {
        password = generatePassword();
    } else {
        password = readLine(QStringLiteral("Пароль администратора: "), true);
        if (isatty(STDIN_FILENO) && readLine(QStringLiteral("Повторите пароль: "), true) != password) {
            err() << "Пароли не совпадают.\n";
            return 1;
        }
    }
    if (password.isEmpty()) {
        err() << "Пароль администратора не может быть пустым.\n";
        return 1;
    }

    auto connection = createDatabase(options);
    addUser(*connection, name, passwords::hash(password), 2);

    reportCreated(*connection);
    out() << "Администратор: " << name << "\n";
    if (options.generatePassword)
        out() << "Пароль: " << password << "\n(запишите его: он показан один раз)\n";
    return 0;
}

const char* const kSurnames[] = {"Иванова",   "Петрова", "Смирнова", "Кузнецова", "Соколова", "Попова",
                                 "Лебедева",  "Козлова", "Новикова", "Морозова",  "Волкова",  "Алексеева",
                                 "Васильева", "Зайцева", "Павлова",  "Семёнова",  "Голубева", "Виноградова"};
const char* const kNames[] = {"Анна",  "Мария",    "Елена",     "Ольга", "Татьяна", "Наталья",
                              "Ирина", "Светлана", "Екатерина", "Юлия",  "Галина",  "Людмила"};
const char* const kPatronymics[] = {"Александровна", "Сергеевна",    "Викторовна", "Николаевна", "Ивановна",
                                    "Петровна",      "Владимировна", "Михайловна", "Андреевна",  "Юрьевна"};

template <size_t N>
QString pick(const char* const (&words)[N], std::mt19937& random)
{
    return QString::fromUtf8(words[std::uniform_int_distribution<size_t>(0, N - 1)(random)]);
}

QString teacherName(int index, std::mt19937& random)
{
    QString name = pick(kSurnames, random) + QLatin1Char(' ') + pick(kNames, random) + QLatin1Char(' ')
                   + pick(kPatronymics, random);
    return index < 0 ? name : name + QStringLiteral(" (%1)").arg(index + 1);
}

// The ticks of a teacher whose usual level is `level` percent, on one day: in each section
// a stronger teacher ticks more statements worth 2 points and fewer worth 0.
Ticks demoTicks(const QuestionnaireCatalogue& catalogue, int level, std::mt19937& random)
{
    std::normal_distribution<double> spread(level, 12);
    std::uniform_real_distribution<double> chance(0, 1);
    Ticks ticks;
    const std::vector<const Section*> sections = catalogue.sections();
    for (size_t s = 0; s < sections.size(); ++s) {
        const double strength = std::clamp(spread(random), 0.0, 100.0) / 100;
        for (const CompetenceItem& item : sections[s]->items)
            for (const AnswerOption& option : item.options) {
                const double p = option.score == 2 ? strength : option.score == 1 ? 0.4 : (1 - strength) * 0.5;
                ticks.bySection[s].push_back(chance(random) < p);
            }
    }
    return ticks;
}

// One result of a teacher whose usual level is `level` percent, on a school day of the
// last two years, with the statements ticked for it.
void addResult(Connection& connection, qint64 user, int level, std::mt19937& random, bool withAnswers = true)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime dat = now.addDays(-std::uniform_int_distribution<int>(0, 730)(random))
                              .date()
                              .startOfDay()
                              .addSecs(std::uniform_int_distribution<int>(8 * 3600, 17 * 3600)(random));
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    const Ticks ticks = demoTicks(catalogue, level, random);
    const SectionPercentages percentages = storedPercentages(catalogue, sectionTotals(catalogue, ticks));
    connection.execute(sql::storeDatedResult, params::datedResult(user, percentages, std::min(dat, now)));
    if (!withAnswers)
        return;
    const qint64 id = connection.fetch(QStringLiteral("select max(id) from rez"), {}).value(0, 0).toLongLong();
    answers::insert(connection, id, tickedPlaces(catalogue, ticks));
}

void fillDemo(Connection& connection, const Options& options, std::mt19937& random)
{
    const QString adminPassword = generatePassword();
    addUser(connection, QStringLiteral("Администратор"), passwords::hash(adminPassword), 2);
    reportCreated(connection);
    out() << "Администратор — пароль: " << adminPassword << "\n";

    std::uniform_int_distribution<int> level(35, 95);
    if (options.teachers > 0) {
        // Many teachers for measurements: one shared password, hashed once.
        const QString shared = generatePassword();
        const QString sharedHash = passwords::hash(shared);
        std::vector<std::pair<qint64, int>> teachers;
        for (int t = 0; t < options.teachers; ++t)
            teachers.emplace_back(addUser(connection, teacherName(t, random), sharedHash, 1), level(random));
        std::uniform_int_distribution<size_t> anyTeacher(0, teachers.size() - 1);
        for (int r = 0; r < options.results; ++r) {
            const auto& [id, usual] = teachers[anyTeacher(random)];
            addResult(connection, id, usual, random, !options.withoutAnswers);
        }
        out() << "Учителей: " << options.teachers << ", результатов: " << options.results
              << "; общий пароль учителей: " << shared << "\n";
        return;
    }
    QStringList used;
    for (int t = 0; t < 6; ++t) {
        QString name;
        do
            name = teacherName(-1, random);
        while (used.contains(name));
        used << name;
        const QString password = generatePassword();
        const qint64 id = addUser(connection, name, passwords::hash(password), 1);
        const int usual = level(random);
        const int count = std::uniform_int_distribution<int>(3, 6)(random);
        for (int r = 0; r < count; ++r)
            addResult(connection, id, usual, random);
        out() << name << " — пароль: " << password << ", результатов: " << count << "\n";
    }
}

int demo(const Options& options)
{
    if ((options.teachers > 0) != (options.results > 0))
        return usage();
    std::mt19937 random(std::random_device{}());
    auto connection = createDatabase(options);
    connection->transaction([&] { fillDemo(*connection, options, random); });
    out() << "(запишите пароли: они показаны один раз)\n";
    return 0;
}

int check(const Options& options)
{
    DatabaseLocation location = dbsettings::locationOf(options.file);
    const auto connection = openFileFindingKey(location);
    const QStringList problems = filecare::integrityProblems(*connection);
    const QString file = connection->path();
    if (problems.isEmpty()) {
        out() << "Файл базы данных «" << file << "» исправен.\n";
        return 0;
    }
    constexpr int kShown = 10;
    err() << "Файл базы данных «" << file << "» повреждён. Восстановите его из резервной копии "
          << "(pedassess-db restore КОПИЯ). Найдено:\n"
          << problems.mid(0, kShown).join(QLatin1Char('\n')) << "\n";
    if (problems.size() > kShown)
        err() << "…и ещё " << problems.size() - kShown << "\n";
    return 1;
}

int backup(const Options& options)
{
    DatabaseLocation location = dbsettings::locationOf(options.file);
    const auto connection = openFileFindingKey(location);
    const QString folder =
        options.to.isEmpty() ? dbsettings::backupFolder(connection->path()) : options.to; // --to: the folder
    out() << "Резервная копия: " << filecare::backup(*connection, location.password, folder, dbsettings::copiesKept())
          << "\n";
    return 0;
}

int restore(const Options& options)
{
    if (options.copy.isEmpty())
        return usage();
    const QString file = QFileInfo(options.file).absoluteFilePath();
    const QString aside = filecare::restore(options.copy, dbsettings::locationOf(file));
    out() << "Файл базы данных «" << file << "» восстановлен из копии «" << options.copy << "».\n";
    if (!aside.isEmpty())
        out() << "Прежний файл сохранён как «" << aside << "».\n";
    return 0;
}

int exportResults(const Options& options)
{
    const bool workbook = options.format == QLatin1String("xlsx");
    if ((!workbook && options.format != QLatin1String("csv")) || options.outFile.isEmpty())
        return usage();
    const auto connection = DataModule2::openDatabase(options.url.isEmpty() ? dbsettings::locationOf(options.file)
                                                                            : DatabaseLocation::ofServer(options.url));
    Query all(*connection, sql::allResults);
    all.open();
    all.applyFilter(filters::nameContains(options.filter));
    const ResultTable table = resultTableOf(all, statisticsExportColumns(), options.filter);
    try {
        writeExport(table, workbook ? ExportFormat::Workbook : ExportFormat::Csv, options.outFile);
    } catch (const ExportError& e) {
        err() << e.sentence() << "\n" << e.detail() << "\n";
        return 1;
    }
    out() << "Выгружено результатов: " << table.rows.size() << ", файл "
          << QFileInfo(options.outFile).absoluteFilePath() << "\n";
    return 0;
}

void reportCopied(const Connection& source, const Connection& target, const std::vector<dbcopy::CopiedTable>& copied)
{
    QStringList counts;
    for (const dbcopy::CopiedTable& table : copied)
        counts << QStringLiteral("%1 %2").arg(table.shown).arg(table.rows);
    out() << "Скопировано из " << source.place() << " в " << target.place() << ": " << counts.join(QStringLiteral(", "))
          << "\n";
}

// Puts a new file, whole and synced, at a name where nothing is, in one step.
void placeNewFile(const QString& part, const QString& file)
{
    const QByteArray from = QFile::encodeName(part);
    const QByteArray to = QFile::encodeName(file);
    const auto failed = [&](const char* step) {
        throw DbError(DbError::Cause::IoError, file,
                      QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno))));
    };
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        failed("fsync");
    }
    ::close(fd);
    // Never over a file that appeared meanwhile; a file system without that rename links.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            failed("rename");
        if (::link(from.constData(), to.constData()) != 0)
            failed("link");
        ::unlink(from.constData());
    }
    const int folder = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void removeUnfinished(const QString& part)
{
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
}

// A copy into a file that is not there yet: made under a name of its own beside it, with a
// key and a mode as init gives them, and put in place once whole; on failure nothing is left.
int copyIntoNewFile(const Options& options, Connection& source, const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    SqliteConnection::requireAbsent(file);
    const std::optional<gid_t> group = groupOf(options);
    const QString part = file + QStringLiteral(".part");
    removeUnfinished(part); // left by a copy that was killed
    const QString key = keyForNewFile(options);
    std::vector<dbcopy::CopiedTable> copied;
    QString target;
    try {
        auto connection = SqliteConnection::open(part, key, SqliteConnection::Mode::CreateNew);
        protectDatabaseFile(part, group);
        copied = dbcopy::copyDatabase(source, *connection);
        connection.reset();
        placeNewFile(part, file);
    } catch (...) {
        removeUnfinished(part);
        throw;
    }
    const auto placed = SqliteConnection::open(file, key);
    reportCopied(source, *placed, copied);
    printKey(options, key);
    hintWhereTheProgramLooks(file);
    return 0;
}

int copy(const Options& options)
{
    if (options.from.isEmpty() || options.to.isEmpty())
        return usage();
    const std::unique_ptr<Connection> source = openConnection(dbsettings::locationOf(options.from));
    const DatabaseLocation to = dbsettings::locationOf(options.to);
    if (!to.onServer() && !QFileInfo::exists(to.file) && !QFileInfo(to.file).isSymLink())
        return copyIntoNewFile(options, *source, to.file);
    const std::unique_ptr<Connection> target = openConnection(to);
    reportCopied(*source, *target, dbcopy::copyDatabase(*source, *target));
    return 0;
}

// The database upgrade works on: the one named, else the one the program opens.
DatabaseLocation upgradedLocation(const Options& options)
{
    if (!options.url.isEmpty())
        return DatabaseLocation::ofServer(options.url);
    return options.fileNamed ? dbsettings::locationOf(options.file) : dbsettings::location();
}

int upgrade(const Options& options)
{
    const std::unique_ptr<Connection> connection = openConnection(upgradedLocation(options));
    schema::requireTables(*connection);
    const QString place = connection->place();
    const bool hadAnswers = answers::tableExists(*connection);
    // The answers refer to a result by its id.
    if (!hadAnswers) {
        try {
            connection->fetch(QStringLiteral("select id from rez where 1 = 0"), {});
        } catch (const DbError& e) {
            err() << "В таблице результатов (rez) базы данных «" << place
                  << "» нет столбца id, и ответы не к чему привязать. База данных не изменена; обновите её вручную "
                     "или создайте новую командой «pedassess-db init».\n"
                  << e.engineText() << "\n";
            return 1;
        }
    }
    const bool namesOrdered = schema::namesInRussianOrder(*connection);
    QStringList made;
    connection->transaction([&] {
        made = schema::createMissingTables(*connection);
        if (!namesOrdered)
            schema::orderNamesInRussian(*connection);
    });
    if (made.contains(sql::answersTable))
        out() << "В базу данных «" << place << "» добавлена таблица ответов (otvety); прежние строки не изменены.\n";
    else
        out() << "В базе данных «" << place << "» таблица ответов уже есть; строки не изменены.\n";
    if (made.contains(sql::draftsTable))
        out() << "Добавлена таблица незавершённых анкет (chernovik).\n";
    else
        out() << "Таблица незавершённых анкет (chernovik) уже есть.\n";
    if (!namesOrdered)
        out() << "Таблица пользователей (users) перестроена: имена теперь упорядочены по русскому алфавиту "
                 "(«Абрамов» перед «Ёлкиной»); номера пользователей и все столбцы сохранены.\n";
    return 0;
}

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

int config(const Options&)
{
    out() << "Настройки читаются по порядку, действует первое найденное значение:\n"
             "  переменные окружения PEDASSESS_DB_PASSWORD и PEDASSESS_DATABASE_URL\n";
    for (const QString& file : dbsettings::settingsFiles())
        out() << "  " << file << (QFileInfo::exists(file) ? "" : " (файла нет)") << "\n";
    out() << "  значения по умолчанию\n\n";
    namespace backupkeys = dbsettings::backupkeys;
    QStringList keys{
        QStringLiteral("database/file"), kPasswordKey,           QStringLiteral("database/url"), backupkeys::folder,
        backupkeys::dailyKept,           backupkeys::weeklyKept, backupkeys::monthlyKept,        backupkeys::daily};
    if (dbsettings::originOf(kPendingKey).isSet())
        keys.insert(2, kPendingKey);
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
    const std::optional<gid_t> group = options.group.isEmpty() ? groupKeptBy(settings) : groupOf(options);
    const keychange::Outcome outcome = keychange::run(dbsettings::locationOf(options.file), settings, group);
    if (outcome.finishedInterrupted)
        out() << "Завершена прерванная смена ключа.\n";
    out() << "Ключ файла базы данных «" << outcome.file << "» заменён новым; он записан в файл настроек " << settings
          << "\n";
    printKey(options, outcome.newKey);
    if (current.kind == SettingOrigin::Kind::Environment)
        out() << "Запишите новый ключ в переменную PEDASSESS_DB_PASSWORD: она действует вместо файла настроек.\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Options options;
    if (args.isEmpty())
        return usage();
    options.command = args.takeFirst();
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--file") && !args.isEmpty()) {
            options.file = args.takeFirst();
            options.fileNamed = true;
        } else if (arg == QLatin1String("--url") && !args.isEmpty())
            options.url = args.takeFirst();
        else if (arg == QLatin1String("--from") && !args.isEmpty())
            options.from = args.takeFirst();
        else if (arg == QLatin1String("--to") && !args.isEmpty())
            options.to = args.takeFirst();
        else if (arg == QLatin1String("--admin") && !args.isEmpty())
            options.admin = args.takeFirst();
        else if (arg == QLatin1String("--generate-password"))
            options.generatePassword = true;
        else if (arg == QLatin1String("--system"))
            options.system = true;
        else if (arg == QLatin1String("--group") && !args.isEmpty())
            options.group = args.takeFirst();
        else if (arg == QLatin1String("--show-key"))
            options.showKey = true;
        else if (arg == QLatin1String("--teachers") && !args.isEmpty())
            options.teachers = args.takeFirst().toInt();
        else if (arg == QLatin1String("--without-answers"))
            options.withoutAnswers = true;
        else if (arg == QLatin1String("--results") && !args.isEmpty())
            options.results = args.takeFirst().toInt();
        else if (options.command == QLatin1String("restore") && options.copy.isEmpty() && !arg.startsWith(u'-'))
            options.copy = arg;
        else if (arg == QLatin1String("--format") && !args.isEmpty())
            options.format = args.takeFirst();
        else if (arg == QLatin1String("--out") && !args.isEmpty())
            options.outFile = args.takeFirst();
        else if (arg == QLatin1String("--filter") && !args.isEmpty())
            options.filter = args.takeFirst();
        else
            return usage();
    }
    if (sodium_init() < 0) {
        err() << "Не удалось инициализировать библиотеку libsodium.\n";
        return 1;
    }
    // Files that hold data or keys are made for their owner alone; a group is added by choice.
    if (QStringList{QStringLiteral("init"), QStringLiteral("demo"), QStringLiteral("rekey"), QStringLiteral("copy")}
            .contains(options.command))
        ::umask(077);
    try {
        if (options.command == QLatin1String("config"))
            return config(options);
        if (options.command == QLatin1String("rekey"))
            return rekey(options);
        if (options.command == QLatin1String("init"))
            return init(options);
        if (options.command == QLatin1String("demo"))
            return demo(options);
        if (options.command == QLatin1String("export"))
            return exportResults(options);
        if (options.command == QLatin1String("check"))
            return check(options);
        if (options.command == QLatin1String("backup"))
            return backup(options);
        if (options.command == QLatin1String("restore"))
            return restore(options);
        if (options.command == QLatin1String("copy"))
            return copy(options);
        if (options.command == QLatin1String("upgrade"))
            return upgrade(options);
        return usage();
    } catch (const DbError& e) {
        err() << e.text() << "\n";
        return 1;
    }
}
