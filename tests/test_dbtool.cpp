// pedassess-db, the real binary run in a temporary folder: the file or the tables on the
// tests' own server it creates, what it prints, the first administrator's row, what it
// refuses, and copies between a file and a server.

#include "data/connect.h"
#include "data/database.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/drafts.h"
#include "data/filecare.h"
#include "data/passwords.h"
#include "data/pgconnection.h"
#include "data/query.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "model/places.h"
#include "pgserver.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <future>
#include <grp.h>
#include <optional>
#include <sys/stat.h>

namespace {
using Run = ToolRun;

// Runs the tool in `folder` with `variables` changed in the test's environment (whose settings
// folders are the test's own), `input` on its standard input.
Run runToolWith(const QString& folder, const QStringList& args, const Variables& variables, const QString& input = {})
{
    return runProgram(QStringLiteral(PEDASSESS_DB_TOOL), folder, args, variables, input);
}

// Runs the tool in `folder` with the test key as the database password, `input` on its
// standard input.
Run runTool(const QString& folder, const QStringList& args, const QString& input, const QString& configHome = {})
{
    Variables variables{{QStringLiteral("PEDASSESS_DB_PASSWORD"), TempDatabase::kPassword}};
    if (!configHome.isEmpty())
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return runToolWith(folder, args, variables, input);
}

// The tool with no key in its environment: the settings files give it.
Run runKeyless(const QString& folder, const QStringList& args, const Variables& more = {})
{
    Variables variables = more;
    variables.insert(QStringLiteral("PEDASSESS_DB_PASSWORD"), QString());
    return runToolWith(folder, args, variables);
}

// The user's and the computer's settings files empty for a test, and put back as they were.
class FreshSettingsFiles {
public:
    FreshSettingsFiles()
    {
        for (const QString& file : {dbsettings::settingsFile(), dbsettings::systemSettingsFile()}) {
            QFile f(file);
            saved_.insert(file, f.open(QIODevice::ReadOnly) ? std::optional(f.readAll()) : std::nullopt);
            f.close();
            QFile::remove(file);
        }
    }
    ~FreshSettingsFiles()
    {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            QFile::remove(it.key());
            QFile f(it.key());
            if (it.value() && f.open(QIODevice::WriteOnly))
                f.write(*it.value());
        }
    }
    FreshSettingsFiles(const FreshSettingsFiles&) = delete;
    FreshSettingsFiles& operator=(const FreshSettingsFiles&) = delete;

private:
    QMap<QString, std::optional<QByteArray>> saved_;
};

void writeSetting(const QString& file, const QString& key, const QVariant& value)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

QString settingIn(const QString& file, const QString& key)
{
    return QSettings(file, QSettings::IniFormat).value(key).toString();
}

struct FileMode {
    unsigned mode = 0;
    gid_t group = 0;
};

FileMode modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {unsigned(info.st_mode & 07777), info.st_gid};
}

// Whether the file opens with exactly this key.
bool opensWith(const QString& path, const QString& key)
{
    try {
        SqliteConnection::open(path, key);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// The rows of both tables, counted.
QPair<int, int> countsIn(Connection& connection)
{
    return {connection.fetch(QStringLiteral("select count(*) from users"), {}).value(0, 0).toInt(),
            connection.fetch(QStringLiteral("select count(*) from rez"), {}).value(0, 0).toInt()};
}

QString captured(const QString& text, const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).captured(1);
}

// Every row of both tables, ids and dates included.
QList<QVariantList> rowsOf(Connection& connection)
{
    QList<QVariantList> rows;
    for (const QString& statement : {sql::everyUser, sql::everyResult}) {
        const Snapshot s = connection.fetch(statement, {});
        for (int r = 0; r < s.rowCount; ++r)
            rows << s.row(r);
    }
    return rows;
}

int countOf(Connection& connection, const QString& table)
{
    return connection.fetch(QStringLiteral("select count(*) from ") + table, {}).value(0, 0).toInt();
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A teacher with `count` results, added in one transaction, so that the file has many pages.
void fill(TempDatabase& db, int count)
{
    const qint64 user = db.addUser(QStringLiteral("Иванова Анна"), passwords::hash(QStringLiteral("a")));
    db.connection().execute(QStringLiteral("begin"), {});
    for (int r = 0; r < count; ++r)
        db.addResult(user, QStringLiteral("2026-01-01 10:00:00"), {r % 100, 50, 60, 70, 80, 90, 40, 30, 20});
    db.connection().execute(QStringLiteral("commit"), {});
}

// Overwrites bytes in the middle of the file, as a failing disk or a stray program would.
void damage(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.size() > 8 * 4096);
    file.seek(file.size() / 2);
    file.write(QByteArray(300, 'x'));
}

qint64 resultsIn(const QString& path)
{
    const auto connection = SqliteConnection::open(path, TempDatabase::kPassword);
    return connection->fetch(QStringLiteral("select count(*) from rez"), {}).value(0, 0).toLongLong();
}

QStringList copiesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
} // namespace

class DbToolTest : public QObject {
    Q_OBJECT
private slots:
    void createsFileWithAdministrator_data();
    void createsFileWithAdministrator();
    void refusesExistingFile_data();
    void refusesExistingFile();
    void refusesEmptyNameOrPassword_data();
    void refusesEmptyNameOrPassword();
    void checkTellsSoundFromDamaged();
    void backupWhileAnotherProgramWrites();
    void restorePutsACheckedCopyBack();
    void createsTablesOnServer_data();
    void createsTablesOnServer();
    void copiesBetweenFileAndServer();
    void copyIsOneTransaction();
    void demoAnswersAgreeWithThePercentages();
    void upgradeAddsTheAnswersTable_data();
    void upgradeAddsTheSavedTicksTable();
    void upgradeAddsTheAnswersTable();
    void settingsComeFromTheUserThenTheComputer_data();
    void settingsComeFromTheUserThenTheComputer();
    void initMakesAKeyOfItsOwn_data();
    void initMakesAKeyOfItsOwn();
    void configNamesSourcesAndHidesSecrets_data();
    void configNamesSourcesAndHidesSecrets();
    void rekeyReplacesTheKey_data();
    void rekeyReplacesTheKey();
    void rekeyRefusesAFileInUse();
};

void DbToolTest::createsFileWithAdministrator_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fio");
    // The password typed, or the pattern of the line that prints the generated one.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("printedPassword");

    QTest::newRow("name and password on standard input")
        << QStringList{QStringLiteral("init")} << QStringLiteral("Иванова Анна Петровна\nпароль 1\n")
        << QStringLiteral("baza.dat") << QStringLiteral("Иванова Анна Петровна") << QStringLiteral("пароль 1")
        << QString();
    QTest::newRow("generated password, --file")
        << QStringList{QStringLiteral("init"),          QStringLiteral("--file"),
                       QStringLiteral("new.dat"),       QStringLiteral("--admin"),
                       QStringLiteral("Администратор"), QStringLiteral("--generate-password")}
        << QString() << QStringLiteral("new.dat") << QStringLiteral("Администратор") << QString()
        << QStringLiteral("^Пароль: (\\S+)$");
    QTest::newRow("demo") << QStringList{QStringLiteral("demo"), QStringLiteral("--file"), QStringLiteral("demo.dat")}
                          << QString() << QStringLiteral("demo.dat") << QStringLiteral("Администратор") << QString()
                          << QStringLiteral("^Администратор — пароль: (\\S+)$");
}

void DbToolTest::createsFileWithAdministrator()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(QString, file);
    QFETCH(QString, fio);
    QFETCH(QString, password);
    QFETCH(QString, printedPassword);

    QTemporaryDir dir;
    const Run run = runTool(dir.path(), args, input);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    const QString printedPath = captured(run.out, QStringLiteral("^Создан файл базы данных (.+)$"));
    QVERIFY2(QDir::isAbsolutePath(printedPath), qPrintable(run.out));
    QCOMPARE(QFileInfo(printedPath).canonicalFilePath(), QFileInfo(dir.filePath(file)).canonicalFilePath());

    if (!printedPassword.isEmpty())
        password = captured(run.out, printedPassword);
    QVERIFY2(!password.isEmpty(), qPrintable(run.out));

    const auto connection = SqliteConnection::open(dir.filePath(file), TempDatabase::kPassword);
    const Snapshot admin = connection->fetch(QStringLiteral("select id_rol, id_dolg, pass from users where fio = :f"),
                                             {{QStringLiteral("f"), fio}});
    QCOMPARE(admin.rowCount, 1);
    QCOMPARE(admin.value(0, 0).toInt(), 2);
    QCOMPARE(admin.value(0, 1).toInt(), 1);
    const QString stored = admin.value(0, 2).toString();
    QVERIFY2(passwords::isHash(stored), qPrintable(stored));
    QVERIFY(!stored.contains(password));
    QVERIFY(passwords::matches(stored, password));
    QVERIFY(!passwords::matches(stored, password + QLatin1Char('x')));
    QVERIFY(answers::tableExists(*connection));
    QVERIFY(drafts::tableExists(*connection));
}

void DbToolTest::refusesExistingFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("input");
    QTest::newRow("init") << QStringList{QStringLiteral("init")} << QStringLiteral("Петрова Ольга\nпароль\n");
    QTest::newRow("init --generate-password")
        << QStringList{QStringLiteral("init"), QStringLiteral("--admin"), QStringLiteral("Администратор"),
                       QStringLiteral("--generate-password")}
        << QString();
    QTest::newRow("demo") << QStringList{QStringLiteral("demo")} << QString();
}

void DbToolTest::refusesExistingFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);

    TempDatabase db;
    db.addUser(QStringLiteral("Смирнова Елена"), passwords::hash(QStringLiteral("старый")), 2);
    const QByteArray before = bytesOf(db.path());
    QVERIFY(!before.isEmpty());

    const Run run = runTool(db.folder(), args, input);
    QVERIFY(run.exitCode > 0);
    QVERIFY(!run.err.isEmpty());
    QCOMPARE(bytesOf(db.path()), before);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from users")).toInt(), 1);
}

void DbToolTest::refusesEmptyNameOrPassword_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("input");
    QTest::newRow("empty name") << QStringList{QStringLiteral("init")} << QStringLiteral("\nпароль\n");
    QTest::newRow("empty password") << QStringList{QStringLiteral("init")} << QStringLiteral("Иванова Анна\n\n");
    QTest::newRow("nothing on input") << QStringList{QStringLiteral("init")} << QString();
    QTest::newRow("empty --admin, nothing on input") << QStringList{QStringLiteral("init"), QStringLiteral("--admin"),
                                                                    QString(), QStringLiteral("--generate-password")}
                                                     << QString();
}

void DbToolTest::refusesEmptyNameOrPassword()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);

    QTemporaryDir dir;
    const Run run = runTool(dir.path(), args, input);
    QVERIFY(run.exitCode > 0);
    QVERIFY(!run.err.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void DbToolTest::checkTellsSoundFromDamaged()
{
    TempDatabase db;
    fill(db, 2000);
    Run run = runTool(db.folder(), {QStringLiteral("check")}, {});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains(QStringLiteral("исправен")));

    damage(db.path());
    run = runTool(db.folder(), {QStringLiteral("check")}, {});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("повреждён")) && run.err.contains(QStringLiteral("pedassess-db restore")),
             qPrintable(run.err));
}

// Copies made while another program stores results open with the same key and pass the
// check; of a day's copies only the newest stays.
void DbToolTest::backupWhileAnotherProgramWrites()
{
    TempDatabase db;
    fill(db, 2000);
    QTemporaryDir config;
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("pedassess"))));
    QFile ini(config.filePath(QStringLiteral("pedassess/pedassess.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[backup]\ndaily-kept=2\n");
    ini.close();

    std::atomic<bool> writing = true;
    std::atomic<int> stored = 0;
    auto writer = std::async(std::launch::async, [&] {
        const auto other = SqliteConnection::open(db.path(), db.password());
        while (writing) {
            other->execute(sql::storeResult, params::result(1, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
            ++stored;
            QThread::msleep(2); // a busy school: a result every few milliseconds
        }
    });
    const auto stopWriting = qScopeGuard([&] { writing = false; }); // also when a check fails
    const QString folder = db.folder() + QStringLiteral("/копии");
    QStringList made;
    for (int i = 0; i < 3; ++i) {
        const Run run =
            runTool(db.folder(), {QStringLiteral("backup"), QStringLiteral("--to"), folder}, {}, config.path());
        QCOMPARE(run.exitCode, 0);
        made << captured(run.out, QStringLiteral("^Резервная копия: (.+)$"));
    }
    writing = false;
    writer.get();
    QVERIFY(stored > 0);

    QCOMPARE(copiesIn(folder).size(), 1);
    QVERIFY(!QFile::exists(made[0]) && !QFile::exists(made[1])); // the day's older ones went
    for (const QString& copy : made.mid(2)) {
        QVERIFY2(QFile::exists(copy), qPrintable(copy));
        QVERIFY(QFileInfo(copy).fileName().startsWith(QStringLiteral("baza-")
                                                      + QDate::currentDate().toString(Qt::ISODate)));
        const auto opened = SqliteConnection::open(copy, db.password());
        QVERIFY(filecare::integrityProblems(*opened).isEmpty());
        QVERIFY(resultsIn(copy) >= 2000);
    }
}

// A copy is put back only after it passes the check; the file it replaces is kept beside it.
void DbToolTest::restorePutsACheckedCopyBack()
{
    TempDatabase db;
    fill(db, 2000);
    const QString folder = db.folder() + QStringLiteral("/copies");
    Run run = runTool(db.folder(), {QStringLiteral("backup"), QStringLiteral("--to"), folder}, {});
    QCOMPARE(run.exitCode, 0);
    const QString copy = captured(run.out, QStringLiteral("^Резервная копия: (.+)$"));
    db.addResult(1, QStringLiteral("2026-02-02 10:00:00"), {});

    // restore refuses a file a program holds open: the one put back is a closed copy.
    const QString live = db.folder() + QStringLiteral("/live.dat");
    QVERIFY(QFile::copy(db.path(), live));
    const QString damaged = db.folder() + QStringLiteral("/damaged.dat");
    QVERIFY(QFile::copy(copy, damaged));
    damage(damaged);
    const QByteArray before = bytesOf(live);
    run = runTool(db.folder(), {QStringLiteral("restore"), damaged, QStringLiteral("--file"), live}, {});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QStringLiteral("повреждён")));
    QCOMPARE(bytesOf(live), before);

    run = runTool(db.folder(), {QStringLiteral("restore"), copy, QStringLiteral("--file"), live}, {});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(resultsIn(live), 2000);
    const QString aside = captured(run.out, QStringLiteral("^Прежний файл сохранён как «(.+)»\\.$"));
    QCOMPARE(resultsIn(aside), 2001);
}

void DbToolTest::createsTablesOnServer_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("passwordInUrl");
    QTest::newRow("init") << QStringList{QStringLiteral("init"), QStringLiteral("--admin"),
                                         QStringLiteral("Администратор"), QStringLiteral("--generate-password")}
                          << false;
    QTest::newRow("init, the password in the address")
        << QStringList{QStringLiteral("init"), QStringLiteral("--admin"), QStringLiteral("Администратор"),
                       QStringLiteral("--generate-password")}
        << true;
    QTest::newRow("demo") << QStringList{QStringLiteral("demo")} << false;
}

// In an empty database on the server: the tables, the collation and the administrator; a
// second run finds the tables and changes nothing.
void DbToolTest::createsTablesOnServer()
{
    QFETCH(QStringList, args);
    QFETCH(bool, passwordInUrl);
    PgServer& server = PgServer::shared();
    const QString name = server.createDatabase();
    const QString url =
        passwordInUrl ? server.url(name, QString::fromLatin1(PgServer::kUser), PgServer::kPassword) : server.url(name);
    QTemporaryDir dir;
    const Run run = runTool(dir.path(), args + QStringList{QStringLiteral("--url"), url}, {});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(captured(run.out, QStringLiteral("^Созданы таблицы в базе данных (.+)$")),
             PgConnection::withoutPassword(url));
    QVERIFY(!run.out.contains(PgServer::kPassword) && !run.err.contains(PgServer::kPassword));
    QVERIFY(QDir(dir.path()).isEmpty()); // no file on the side

    const QString password = captured(run.out, QStringLiteral("^(?:Пароль: |Администратор — пароль: )(\\S+)$"));
    auto connection = PgConnection::open(server.url(name));
    const Snapshot admin = connection->fetch(QStringLiteral("select id_rol, pass from users where fio = :f"),
                                             {{QStringLiteral("f"), "Администратор"}});
    QCOMPARE(admin.rowCount, 1);
    QCOMPARE(admin.value(0, 0).toInt(), 2);
    QVERIFY(passwords::matches(admin.value(0, 1), password));
    QVERIFY(drafts::tableExists(*connection));
    const QList<QVariantList> before = rowsOf(*connection);

    const Run again = runTool(dir.path(), args + QStringList{QStringLiteral("--url"), url}, {});
    QVERIFY(again.exitCode > 0);
    QVERIFY2(again.err.contains(QStringLiteral("уже есть таблицы программы")), qPrintable(again.err));
    QCOMPARE(rowsOf(*connection), before);
    connection.reset();
    server.dropDatabase(name);
}

// A file to the server and back: every row with its id and date; a second copy into the
// same database is refused and copies nothing; new rows on the server get new ids.
void DbToolTest::copiesBetweenFileAndServer()
{
    QTemporaryDir dir;
    const Run made = runTool(dir.path(),
                             {QStringLiteral("demo"), QStringLiteral("--file"), QStringLiteral("source.dat"),
                              QStringLiteral("--teachers"), QStringLiteral("20"), QStringLiteral("--results"),
                              QStringLiteral("2000")},
                             {});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QString source = dir.filePath(QStringLiteral("source.dat"));
    auto file = SqliteConnection::open(source, TempDatabase::kPassword);
    const QList<QVariantList> rows = rowsOf(*file);
    QCOMPARE(rows.size(), 21 + 2000);

    PgServer& server = PgServer::shared();
    const QString name = server.createDatabase();
    const QString url = server.url(name);
    const Run there = runTool(
        dir.path(), {QStringLiteral("copy"), QStringLiteral("--from"), source, QStringLiteral("--to"), url}, {});
    QVERIFY2(there.exitCode == 0, qPrintable(there.err));
    QVERIFY2(there.out.contains(QStringLiteral("пользователей 21, результатов 2000")), qPrintable(there.out));
    auto onServer = PgConnection::open(url);
    QCOMPARE(rowsOf(*onServer), rows);

    const Run twice = runTool(
        dir.path(), {QStringLiteral("copy"), QStringLiteral("--from"), source, QStringLiteral("--to"), url}, {});
    QVERIFY(twice.exitCode > 0);
    QVERIFY2(twice.err.contains(QStringLiteral("уже есть записи")), qPrintable(twice.err));
    QVERIFY2(twice.err.contains(QStringLiteral("Ничего не скопировано")), qPrintable(twice.err));
    QCOMPARE(countOf(*onServer, QStringLiteral("rez")), 2000);

    const QString back = dir.filePath(QStringLiteral("back.dat"));
    const Run home =
        runTool(dir.path(), {QStringLiteral("copy"), QStringLiteral("--from"), url, QStringLiteral("--to"), back}, {});
    QVERIFY2(home.exitCode == 0, qPrintable(home.err));
    QCOMPARE(rowsOf(*SqliteConnection::open(back, TempDatabase::kPassword)), rows);

    // The server's ids go on after the copied ones.
    const qint64 largest = onServer->fetch(QStringLiteral("select max(id) from users"), {}).value(0, 0).toLongLong();
    onServer->execute(sql::addUser, params::newUser(QStringLiteral("Новая"), QStringLiteral("x")));
    QCOMPARE(onServer->fetch(QStringLiteral("select max(id) from users"), {}).value(0, 0).toLongLong(), largest + 1);
    onServer->execute(sql::storeResult, params::result(largest + 1, {}));
    QCOMPARE(countOf(*onServer, QStringLiteral("rez")), 2001);
    onServer.reset();
    server.dropDatabase(name);
}

// A row the target refuses halfway leaves the target as it was: no user copied either.
void DbToolTest::copyIsOneTransaction()
{
    TempDatabase source;
    for (int i = 0; i < 3; ++i)
        source.addResult(source.addUser(QStringLiteral("Учитель %1").arg(i), "x"), "2026-01-01 10:00:00", {i});
    TempDatabase target(Connection::Engine::Postgres);
    target.connection().execute(QStringLiteral("alter table rez add check (s1 < 2)"), {});
    const Run run = runTool(
        source.folder(),
        {QStringLiteral("copy"), QStringLiteral("--from"), source.path(), QStringLiteral("--to"), target.url()}, {});
    QVERIFY(run.exitCode > 0);
    QVERIFY2(run.err.contains(QStringLiteral("check constraint")), qPrintable(run.err));
    QCOMPARE(countOf(target.connection(), QStringLiteral("users")), 0);
    QCOMPARE(countOf(target.connection(), QStringLiteral("rez")), 0);
}

void DbToolTest::demoAnswersAgreeWithThePercentages()
{
    QTemporaryDir dir;
    const Run run =
        runTool(dir.path(), {QStringLiteral("demo"), QStringLiteral("--file"), QStringLiteral("d.dat")}, {});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const auto connection = SqliteConnection::open(dir.filePath(QStringLiteral("d.dat")), TempDatabase::kPassword);
    Query results(*connection, QStringLiteral("select * from rez"));
    results.open();
    QVERIFY(results.recordCount() >= 18);
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    for (int row = 0; row < results.recordCount(); ++row) {
        const StoredResult result = storedResultAt(results, row);
        const std::optional<std::vector<AnswerPlace>> places = answers::of(*connection, result.id);
        QVERIFY(places && !places->empty());
        const std::optional<Ticks> ticks = ticksAt(catalogue, *places);
        QVERIFY(ticks);
        QCOMPARE(storedPercentages(catalogue, sectionTotals(catalogue, *ticks)), result.percentages);
    }
}

void DbToolTest::upgradeAddsTheAnswersTable_data()
{
    QTest::addColumn<bool>("tableBefore");  // the file already has the table (with a row in it)
    QTest::addColumn<int>("results");       // rows of rez in the file
    QTest::addColumn<bool>("rezWithoutId"); // an rez table without an id column
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // a part of what the tool prints
    QTest::newRow("older file") << false << 3 << false << 0 << "добавлена таблица ответов";
    QTest::newRow("the table is there") << true << 3 << false << 0 << "таблица ответов уже есть";
    QTest::newRow("many results") << false << 3000 << false << 0 << "добавлена таблица ответов";
    QTest::newRow("results without id: refused") << false << 3 << true << 1 << "нет столбца id";
}

void DbToolTest::upgradeAddsTheAnswersTable()
{
    QFETCH(bool, tableBefore);
    QFETCH(int, results);
    QFETCH(bool, rezWithoutId);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    TempDatabase db(TempDatabase::kPassword,
                    tableBefore ? TempDatabase::Made::Today : TempDatabase::Made::BeforeAnswers);
    Connection& c = db.connection();
    if (rezWithoutId) {
        c.execute(QStringLiteral("drop table rez"), {});
        c.execute(
            QStringLiteral("create table rez (id_user integer, dat datetime, s1, s2, s3, s4, s5, s6, s7, s8, s9)"), {});
    }
    const qint64 anna = db.addUser(QStringLiteral("Смирнова Елена"), passwords::hash(QStringLiteral("a")), 1);
    c.execute(QStringLiteral("begin"), {});
    for (int r = 0; r < results; ++r)
        c.execute(sql::storeDatedResult,
                  params::datedResult(anna, {r % 101, 1, 2, 3, 4, 5, 6, 7, r % 50},
                                      QDateTime(QDate(2024, 1, 1), QTime(9, 0)).addSecs(r * 3600)));
    c.execute(QStringLiteral("commit"), {});
    if (tableBefore)
        answers::insert(c, 1, {{QStringLiteral("s1"), 1, 1}});
    const QString order = rezWithoutId ? QStringLiteral("rowid") : QStringLiteral("id");
    const auto everyRow = [&] {
        QList<QVariantList> rows;
        for (const QString& table : {QStringLiteral("users"), QStringLiteral("rez")}) {
            const Snapshot s =
                c.fetch(QStringLiteral("select * from %1 order by %2").arg(table, table == "users" ? "id" : order), {});
            for (int row = 0; row < s.rowCount; ++row)
                rows << s.row(row);
        }
        return rows;
    };
    const QList<QVariantList> before = everyRow();
    QCOMPARE(before.size(), 1 + results);

    // Twice: the second run finds the table and changes nothing either.
    for (int run = 0; run < 2; ++run) {
        const Run upgrade = runTool(db.folder(), {QStringLiteral("upgrade")}, {});
        QCOMPARE(upgrade.exitCode, exitCode);
        const QString text = upgrade.out + upgrade.err;
        QVERIFY2(text.contains(run == 0 || exitCode != 0 ? said : QStringLiteral("таблица ответов уже есть")),
                 qPrintable(text));
        QCOMPARE(everyRow(), before);
        QCOMPARE(answers::tableExists(c), exitCode == 0);
    }
    if (exitCode == 0)
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from otvety")).toInt(), tableBefore ? 1 : 0);
    QCOMPARE(drafts::tableExists(c), exitCode == 0);
}

void DbToolTest::upgradeAddsTheSavedTicksTable()
{
    // A file with the answers but not yet the saved ticks: the one table added, its rows kept.
    TempDatabase db(TempDatabase::kPassword, TempDatabase::Made::BeforeDrafts);
    Connection& c = db.connection();
    const qint64 anna = db.addUser(QStringLiteral("Смирнова Елена"), passwords::hash(QStringLiteral("a")), 1);
    const qint64 result = db.addResult(anna, QStringLiteral("2025-09-01 10:00:00"), {50, 60, 70});
    answers::insert(c, result, {{QStringLiteral("s1"), 1, 1}});
    QVERIFY(!drafts::tableExists(c));
    for (int run = 0; run < 2; ++run) {
        const Run upgrade = runTool(db.folder(), {QStringLiteral("upgrade")}, {});
        QCOMPARE(upgrade.exitCode, 0);
        QVERIFY2(upgrade.out.contains(run == 0 ? QStringLiteral("Добавлена таблица незавершённых анкет (chernovik)")
                                               : QStringLiteral("Таблица незавершённых анкет (chernovik) уже есть")),
                 qPrintable(upgrade.out));
        QVERIFY(drafts::tableExists(c));
    }
    // The program keeps a teacher's ticks there, and the rows before are as they were.
    drafts::save(c, anna, {{QStringLiteral("s2"), 1, 1}}, QStringLiteral("s2"));
    QCOMPARE(drafts::load(c, anna)->places.size(), size_t(1));
    QCOMPARE(answers::of(c, result)->size(), size_t(1));
    QCOMPARE(db.scalar(QStringLiteral("select s3 from rez")).toInt(), 70);
}

// A key set in a variable wins; else the user's file, then the computer's (Qt's own fallback,
// read from the test's folders of XDG_CONFIG_HOME and XDG_CONFIG_DIRS); else the default.
void DbToolTest::settingsComeFromTheUserThenTheComputer_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("user");     // empty: not in the user's file
    QTest::addColumn<QString>("system");   // empty: not in the computer's file
    QTest::addColumn<QString>("variable"); // empty: no environment variable
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("origin");
    const QString file = QStringLiteral("database/file");
    const QString password = QStringLiteral("database/password");
    using K = SettingOrigin::Kind;
    QTest::newRow("file: nowhere set") << file << ""
                                       << ""
                                       << ""
                                       << "baza.dat" << int(K::Default);
    QTest::newRow("file: the computer's") << file << ""
                                          << "/srv/школа/baza.dat"
                                          << ""
                                          << "/srv/школа/baza.dat" << int(K::SystemFile);
    QTest::newRow("file: the user's") << file << "/home/u/моя.dat"
                                      << ""
                                      << ""
                                      << "/home/u/моя.dat" << int(K::UserFile);
    QTest::newRow("file: the user's before the computer's") << file << "/home/u/моя.dat"
                                                            << "/srv/школа/baza.dat"
                                                            << ""
                                                            << "/home/u/моя.dat" << int(K::UserFile);
    QTest::newRow("key: nowhere set") << password << ""
                                      << ""
                                      << "" << dbsettings::defaultPassword() << int(K::Default);
    QTest::newRow("key: the computer's") << password << ""
                                         << "k-system"
                                         << ""
                                         << "k-system" << int(K::SystemFile);
    QTest::newRow("key: the user's before the computer's") << password << "k-user"
                                                           << "k-system"
                                                           << ""
                                                           << "k-user" << int(K::UserFile);
    QTest::newRow("key: the variable before both") << password << "k-user"
                                                   << "k-system"
                                                   << "k-variable"
                                                   << "k-variable" << int(K::Environment);
}

void DbToolTest::settingsComeFromTheUserThenTheComputer()
{
    QFETCH(QString, key);
    QFETCH(QString, user);
    QFETCH(QString, system);
    QFETCH(QString, variable);
    QFETCH(QString, expected);
    QFETCH(int, origin);

    FreshSettingsFiles fresh;
    QVERIFY(dbsettings::systemSettingsFile().startsWith(qEnvironmentVariable("XDG_CONFIG_DIRS")));
    if (!user.isEmpty())
        writeSetting(dbsettings::settingsFile(), key, user);
    if (!system.isEmpty())
        writeSetting(dbsettings::systemSettingsFile(), key, system);
    std::optional<ScopedEnv> env;
    if (!variable.isEmpty())
        env.emplace("PEDASSESS_DB_PASSWORD", variable.toUtf8());
    else
        qunsetenv("PEDASSESS_DB_PASSWORD");

    const QString read =
        key == QLatin1String("database/file") ? dbsettings::databaseFile() : dbsettings::databasePassword();
    QCOMPARE(read, expected);
    const SettingOrigin found = dbsettings::originOf(key);
    QCOMPARE(int(found.kind), origin);
    if (found.kind == SettingOrigin::Kind::SystemFile)
        QCOMPARE(found.where, dbsettings::systemSettingsFile());
    if (found.kind == SettingOrigin::Kind::UserFile)
        QCOMPARE(found.where, dbsettings::settingsFile());

    // The tool, a process of its own, reads them alike.
    QTemporaryDir dir;
    const Run run = runToolWith(dir.path(), {QStringLiteral("config")},
                                variable.isEmpty() ? Variables{{QStringLiteral("PEDASSESS_DB_PASSWORD"), QString()}}
                                                   : Variables{{QStringLiteral("PEDASSESS_DB_PASSWORD"), variable}});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(captured(run.out, QStringLiteral("^%1 = .*\n    откуда: (.*)$").arg(QRegularExpression::escape(key))),
             found.describe());
}

// Without a key set, a new file gets a random key of its own, which only the settings file the
// command names holds: the built-in key does not open the file, and the key is not printed
// unless asked. The file and the settings file are for their owner, or their group, alone.
void DbToolTest::initMakesAKeyOfItsOwn_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("system"); // the key goes into the computer's settings file
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("presetKey"); // a key already in the computer's file

    const QStringList init{QStringLiteral("init"), QStringLiteral("--admin"), QStringLiteral("Администратор"),
                           QStringLiteral("--generate-password")};
    QTest::newRow("the user's settings") << init << "baza.dat" << false << ""
                                         << "";
    QTest::newRow("--show-key") << init + QStringList{QStringLiteral("--show-key")} << "baza.dat" << false << ""
                                << "";
    QTest::newRow("--system") << init + QStringList{QStringLiteral("--system")} << "baza.dat" << true << ""
                              << "";
    QTest::newRow("--system --group users")
        << init + QStringList{QStringLiteral("--system"), QStringLiteral("--group"), QStringLiteral("users")}
        << "baza.dat" << true << "users"
        << "";
    QTest::newRow("demo --file") << QStringList{QStringLiteral("demo"), QStringLiteral("--file"),
                                                QStringLiteral("demo.dat")}
                                 << "demo.dat" << false << ""
                                 << "";
    QTest::newRow("a key already set for the computer") << init << "baza.dat" << true << ""
                                                        << "ключ школы";
}

void DbToolTest::initMakesAKeyOfItsOwn()
{
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(bool, system);
    QFETCH(QString, group);
    QFETCH(QString, presetKey);

    std::optional<gid_t> gid;
    if (!group.isEmpty()) {
        const struct group* found = getgrnam(group.toLocal8Bit().constData());
        if (!found)
            QSKIP("no such group here");
        gid = found->gr_gid;
    }
    FreshSettingsFiles fresh;
    const QString holder = system ? dbsettings::systemSettingsFile() : dbsettings::settingsFile();
    const QString other = system ? dbsettings::settingsFile() : dbsettings::systemSettingsFile();
    if (!presetKey.isEmpty())
        writeSetting(holder, QStringLiteral("database/password"), presetKey);
    const FileMode presetMode = modeOf(holder);

    QTemporaryDir dir;
    const Run run = runKeyless(dir.path(), args);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    const QString path = dir.filePath(file);
    const QString key = settingIn(holder, QStringLiteral("database/password"));
    QVERIFY(!QSettings(other, QSettings::IniFormat).contains(QStringLiteral("database/password")));
    QVERIFY(opensWith(path, key));
    QVERIFY(!opensWith(path, dbsettings::defaultPassword()));
    QCOMPARE(run.out.contains(key), args.contains(QStringLiteral("--show-key")));
    QVERIFY(!run.err.contains(key));
    if (!presetKey.isEmpty()) {
        QCOMPARE(key, presetKey);
        QCOMPARE(modeOf(holder).mode, presetMode.mode); // not the tool's file to change
    } else {
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(key).hasMatch(), "32 bytes");
        QCOMPARE(modeOf(holder).mode, gid ? 0640u : 0600u);
        if (gid) {
            QCOMPARE(modeOf(holder).group, *gid);
            QVERIFY(modeOf(QFileInfo(holder).absolutePath()).mode & 0001); // the group's members reach it
        }
    }
    QCOMPARE(modeOf(path).mode, gid ? 0660u : 0600u);
    if (gid)
        QCOMPARE(modeOf(path).group, *gid);

    // The program's own way of opening finds the file with the key from the settings.
    const auto opened = openConnection(dbsettings::locationOf(path));
    QVERIFY(countsIn(*opened).first >= 1);
}

// config: every setting with the place it comes from; keys and passwords are never printed.
void DbToolTest::configNamesSourcesAndHidesSecrets_data()
{
    QTest::addColumn<QString>("variable"); // PEDASSESS_DB_PASSWORD; empty: not set
    QTest::addColumn<QString>("passwordFrom");
    QTest::newRow("key from the computer's file") << ""
                                                  << "system";
    QTest::newRow("key from the variable") << "секрет-переменной"
                                           << "variable";
}

void DbToolTest::configNamesSourcesAndHidesSecrets()
{
    QFETCH(QString, variable);
    QFETCH(QString, passwordFrom);

    FreshSettingsFiles fresh;
    const QString user = dbsettings::settingsFile();
    const QString system = dbsettings::systemSettingsFile();
    writeSetting(system, QStringLiteral("database/file"), QStringLiteral("/srv/школа/baza.dat"));
    writeSetting(system, QStringLiteral("database/password"), QStringLiteral("секрет-компьютера"));
    writeSetting(system, QStringLiteral("backup/daily-kept"), 7);
    writeSetting(user, QStringLiteral("backup/daily-kept"), 5);
    writeSetting(user, QStringLiteral("database/url"),
                 QStringLiteral("postgresql://school:секрет-сервера@srv/pedassess"));
    writeSetting(user, QStringLiteral("mail/api-key"), QStringLiteral("секрет-почты"));

    QTemporaryDir dir;
    const Run run = runToolWith(dir.path(), {QStringLiteral("config")},
                                {{QStringLiteral("PEDASSESS_DB_PASSWORD"), variable.isEmpty() ? QString() : variable}});
    QCOMPARE(run.exitCode, 0);
    const auto line = [&](const QString& key) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^%1 = (.*)\n    откуда: (.*)$").arg(QRegularExpression::escape(key)),
                               QRegularExpression::MultilineOption)
                .match(run.out);
        return QStringList{m.captured(1), m.captured(2)};
    };
    QVERIFY2(!run.out.contains(QStringLiteral("секрет")), qPrintable(run.out));
    QVERIFY(run.out.contains(user) && run.out.contains(system));
    QCOMPARE(line(QStringLiteral("database/file")),
             (QStringList{QStringLiteral("/srv/школа/baza.dat (полный путь /srv/школа/baza.dat)"),
                          QStringLiteral("общий файл компьютера ") + system}));
    QCOMPARE(line(QStringLiteral("database/password")).first(), QStringLiteral("задан (скрыт)"));
    QCOMPARE(line(QStringLiteral("database/password")).last(),
             passwordFrom == QLatin1String("variable") ? QStringLiteral("переменная окружения PEDASSESS_DB_PASSWORD")
                                                       : QStringLiteral("общий файл компьютера ") + system);
    QCOMPARE(line(QStringLiteral("backup/daily-kept")),
             (QStringList{QStringLiteral("5"), QStringLiteral("файл пользователя ") + user}));
    QVERIFY(line(QStringLiteral("database/url")).first().startsWith(QStringLiteral("postgresql://school")));
    QCOMPARE(line(QStringLiteral("mail/api-key")).first(), QStringLiteral("задан (скрыт)"));
    QCOMPARE(line(QStringLiteral("backup/daily")),
             (QStringList{QStringLiteral("да"), QStringLiteral("значение по умолчанию")}));
}

// rekey: the file opens with a new key only, with every row, and the settings hold that key;
// from a generated key and from the built-in one alike.
void DbToolTest::rekeyReplacesTheKey_data()
{
    QTest::addColumn<bool>("builtInKey");
    QTest::newRow("a generated key") << false;
    QTest::newRow("the built-in key") << true;
}

void DbToolTest::rekeyReplacesTheKey()
{
    QFETCH(bool, builtInKey);
    FreshSettingsFiles fresh;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("baza.dat"));
    const Run made = builtInKey
                         ? runToolWith(dir.path(), {QStringLiteral("demo")},
                                       {{QStringLiteral("PEDASSESS_DB_PASSWORD"), dbsettings::defaultPassword()}})
                         : runKeyless(dir.path(), {QStringLiteral("demo")});
    QCOMPARE(made.exitCode, 0);
    const QString oldKey = builtInKey ? dbsettings::defaultPassword() : dbsettings::databasePassword();
    QVERIFY(opensWith(path, oldKey));
    const QPair<int, int> before = countsIn(*SqliteConnection::open(path, oldKey));

    const Run run = runKeyless(dir.path(), {QStringLiteral("rekey")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    const QString newKey = settingIn(dbsettings::settingsFile(), QStringLiteral("database/password"));
    QVERIFY(!newKey.isEmpty() && newKey != oldKey);
    QVERIFY(!run.out.contains(newKey));
    QVERIFY(!opensWith(path, oldKey));
    QVERIFY(opensWith(path, newKey));
    QCOMPARE(countsIn(*SqliteConnection::open(path, newKey)), before);
    QVERIFY(filecare::integrityProblems(*SqliteConnection::open(path, newKey)).isEmpty());
    QVERIFY(dbsettings::pendingPassword().isEmpty());
    QCOMPARE(modeOf(path).mode, 0600u);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("baza.dat")});
}

// A file another program holds open is not rekeyed: that program would go on with the old file.
void DbToolTest::rekeyRefusesAFileInUse()
{
    FreshSettingsFiles fresh;
    TempDatabase db(dbsettings::defaultPassword());
    const QByteArray before = bytesOf(db.path());
    const Run run = runKeyless(db.folder(), {QStringLiteral("rekey")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("сейчас открыт")), qPrintable(run.err));
    QCOMPARE(bytesOf(db.path()), before);
    QVERIFY(!QFile::exists(dbsettings::settingsFile()));
}

// The tool's settings are the test's own, in folders of their own (XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS), which every run of the tool inherits.
int main(int argc, char** argv)
{
    isolateSettings();
    QCoreApplication app(argc, argv);
    DbToolTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_dbtool.moc"
