// pedassess-db: creates database files for the program; it never overwrites one.
//   pedassess-db init [--file F] [--admin NAME] [--generate-password]
//     A new file with its first administrator, whose name and password are asked on the
//     terminal, or read as two lines from standard input when it is not a terminal.
//   pedassess-db demo [--file F] [--teachers N --results M [--without-answers]]
//     A new file with an administrator and teachers with results spread over months, to try
//     every window; with N and M, N teachers sharing one password and M results in all.
//     The generated passwords are printed once. Each result comes with the statements
//     ticked for it, and its percentages are those of these statements; with
//     --without-answers (large files for measurements) the results alone are kept, as in a
//     file whose results were stored before it had the table of answers.
//   pedassess-db upgrade [--file F]
//     Adds to an older file the table that keeps the statements ticked for each result;
//     changes no row, and leaves a file that has the table as it is.

#include "data/database.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/passwords.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "data/transaction.h"
#include "model/catalogue.h"
#include "model/places.h"
#include "model/scoring.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sodium.h>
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
    QString admin;
    bool generatePassword = false;
    int teachers = 0;
    int results = 0;
    bool withoutAnswers = false;
};

int usage()
{
    err() << "Использование:\n"
             "  pedassess-db init [--file ФАЙЛ] [--admin ФИО] [--generate-password]\n"
             "  pedassess-db demo [--file ФАЙЛ] [--teachers N --results M [--without-answers]]\n"
             "  pedassess-db upgrade [--file ФАЙЛ]\n";
    return 2;
}

std::unique_ptr<SqliteConnection> createFile(const QString& file)
{
    auto connection = SqliteConnection::open(file, dbsettings::databasePassword(), SqliteConnection::Mode::CreateNew);
    schema::createTables(*connection);
    answers::createTable(*connection);
    return connection;
}

qint64 addUser(SqliteConnection& connection, const QString& fio, const QString& passwordHash, int role)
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

    auto connection = createFile(options.file);
    addUser(*connection, name, passwords::hash(password), 2);

    out() << "Создан файл базы данных " << QFileInfo(options.file).absoluteFilePath() << "\n";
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
void addResult(SqliteConnection& connection, qint64 user, int level, std::mt19937& random, bool withAnswers = true)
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

int demo(const Options& options)
{
    if ((options.teachers > 0) != (options.results > 0))
        return usage();
    std::mt19937 random(std::random_device{}());
    auto connection = createFile(options.file);
    connection->execute(QStringLiteral("begin"), {});

    const QString adminPassword = generatePassword();
    addUser(*connection, QStringLiteral("Администратор"), passwords::hash(adminPassword), 2);
    out() << "Создан файл базы данных " << QFileInfo(options.file).absoluteFilePath() << "\n";
    out() << "Администратор — пароль: " << adminPassword << "\n";

    std::uniform_int_distribution<int> level(35, 95);
    if (options.teachers > 0) {
        // Many teachers for measurements: one shared password, hashed once.
        const QString shared = generatePassword();
        const QString sharedHash = passwords::hash(shared);
        std::vector<std::pair<qint64, int>> teachers;
        for (int t = 0; t < options.teachers; ++t)
            teachers.emplace_back(addUser(*connection, teacherName(t, random), sharedHash, 1), level(random));
        std::uniform_int_distribution<size_t> anyTeacher(0, teachers.size() - 1);
        for (int r = 0; r < options.results; ++r) {
            const auto& [id, usual] = teachers[anyTeacher(random)];
            addResult(*connection, id, usual, random, !options.withoutAnswers);
        }
        out() << "Учителей: " << options.teachers << ", результатов: " << options.results
              << "; общий пароль учителей: " << shared << "\n";
    } else {
        QStringList used;
        for (int t = 0; t < 6; ++t) {
            QString name;
            do
                name = teacherName(-1, random);
            while (used.contains(name));
            used << name;
            const QString password = generatePassword();
            const qint64 id = addUser(*connection, name, passwords::hash(password), 1);
            const int usual = level(random);
            const int count = std::uniform_int_distribution<int>(3, 6)(random);
            for (int r = 0; r < count; ++r)
                addResult(*connection, id, usual, random);
            out() << name << " — пароль: " << password << ", результатов: " << count << "\n";
        }
    }
    connection->execute(QStringLiteral("commit"), {});
    out() << "(запишите пароли: они показаны один раз)\n";
    return 0;
}

int upgrade(const Options& options)
{
    auto connection = SqliteConnection::open(options.file, dbsettings::databasePassword());
    schema::requireTables(*connection);
    const QString file = connection->path();
    if (answers::tableExists(*connection)) {
        // A file of an earlier version of this command may lack the index alone.
        connection->execute(sql::createResultsByUserIndex, {});
        out() << "В файле " << file << " таблица ответов уже есть; строки не изменены.\n";
        return 0;
    }
    // The answers refer to a result by its id.
    try {
        connection->fetch(QStringLiteral("select id from rez where 0"), {});
    } catch (const DbError& e) {
        err() << "В таблице результатов (rez) файла " << file
              << " нет столбца id, и ответы не к чему привязать. Файл не изменён; обновите его вручную "
                 "или создайте новый командой «pedassess-db init».\n"
              << e.engineText() << "\n";
        return 1;
    }
    Transaction transaction(*connection);
    answers::createTable(*connection);
    transaction.commit();
    out() << "В файл " << file << " добавлена таблица ответов (otvety); прежние строки не изменены.\n";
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
        if (arg == QLatin1String("--file") && !args.isEmpty())
            options.file = args.takeFirst();
        else if (arg == QLatin1String("--admin") && !args.isEmpty())
            options.admin = args.takeFirst();
        else if (arg == QLatin1String("--generate-password"))
            options.generatePassword = true;
        else if (arg == QLatin1String("--teachers") && !args.isEmpty())
            options.teachers = args.takeFirst().toInt();
        else if (arg == QLatin1String("--without-answers"))
            options.withoutAnswers = true;
        else if (arg == QLatin1String("--results") && !args.isEmpty())
            options.results = args.takeFirst().toInt();
        else
            return usage();
    }
    try {
        if (options.command == QLatin1String("init"))
            return init(options);
        if (options.command == QLatin1String("demo"))
            return demo(options);
        if (options.command == QLatin1String("upgrade"))
            return upgrade(options);
        return usage();
    } catch (const DbError& e) {
        err() << e.text() << "\n";
        return 1;
    }
}
