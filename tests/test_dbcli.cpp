// pedassess-db as an administrator meets it on the command line: its help and its answers to
// typing mistakes, the database each command acts on when the settings name a server, the
// addresses it shows, the key a second computer lacks, its progress lines, and that neither
// it nor the program can leave a core file with a secret in it.

#include "data/connect.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/pgconnection.h"
#include "pgserver.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Run = ToolRun;

// Runs the tool in `folder`, the test's settings folders and the test key in its environment
// unless `variables` change them.
Run runTool(const QString& folder, const QStringList& args, const Variables& variables = {})
{
    Variables all{{QStringLiteral("PEDASSESS_DB_PASSWORD"), TempDatabase::kPassword}};
    all.insert(variables);
    return runProgram(QStringLiteral(PEDASSESS_DB_TOOL), folder, args, all);
}

QString describe(const Run& run)
{
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3").arg(run.exitCode).arg(run.out, run.err);
}

// Adds a teacher with `count` results.
void addResults(TempDatabase& db, int count)
{
    const qint64 user = db.addUser(QStringLiteral("Иванова Анна"), QStringLiteral("x"));
    for (int r = 0; r < count; ++r)
        db.addResult(user, QStringLiteral("2026-01-0%1 10:00:00").arg(r % 9 + 1), {50, 50, 50, 50, 50, 50, 50, 50, 50});
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// The parts of a server's address, taken from the tests' own.
QString portOf(const QString& url)
{
    return QRegularExpression(QStringLiteral("port=(\\d+)")).match(url).captured(1);
}
// Starts `program` as the user nobody (setpriv) in `folder`, with settings and a home there and
// the key of the test's files in its environment.
void startAsNobody(QProcess& process, const QString& folder, const QString& program, const QStringList& args)
{
    const QDir dir(folder);
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(
        environmentWith({{QStringLiteral("HOME"), folder},
                         {QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("user"))},
                         {QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("system"))},
                         {QStringLiteral("PEDASSESS_DB_PASSWORD"), TempDatabase::kPassword},
                         {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}}));
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                              QStringLiteral("--clear-groups"), program}
                      + args);
}

// Whether the process holds the file open, as root sees it.
bool holdsOpen(qint64 pid, const QString& file)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == QFileInfo(file).canonicalFilePath())
            return true;
    return false;
}
} // namespace

class DbCliTest : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void configuredServer_data();
    void configuredServer();
    void addressShown_data();
    void addressShown();
    void addressesInMessages();
    void secondComputerWithoutKey_data();
    void secondComputerWithoutKey();
    void noCoreFileOfSecrets_data();
    void noCoreFileOfSecrets();
    void rekeySeesTheProgramItCannotLookInto();
    void progressInALog();
};

void DbCliTest::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("onStdout"); // else on stderr
    QTest::addColumn<QStringList>("said");
    using L = QStringList;
    QTest::newRow("help") << L{"--help"} << 0 << true << L{"Использование: pedassess-db КОМАНДА", "export", "rekey"};
    QTest::newRow("-h") << L{"-h"} << 0 << true << L{"Использование: pedassess-db КОМАНДА"};
    QTest::newRow("a command's help") << L{"export", "--help"} << 0 << true
                                      << L{"pedassess-db export", "--format xlsx|csv", "--filter ТЕКСТ"};
    QTest::newRow("restore's help") << L{"restore", "-h"} << 0 << true << L{"pedassess-db restore КОПИЯ"};
    QTest::newRow("version") << L{"--version"} << 0 << true << L{"pedassess-db " PEDASSESS_VERSION "\n"};
    QTest::newRow("nothing") << L{} << 2 << false << L{"Использование: pedassess-db КОМАНДА"};
    QTest::newRow("unknown command") << L{"chek"} << 2 << false << L{"«chek»", "check", "pedassess-db --help"};
    QTest::newRow("option before the command") << L{"--file", "x", "check"} << 2 << false << L{"«--file»"};
    QTest::newRow("unknown option") << L{"check", "--fiel", "baza.dat"} << 2 << false
                                    << L{"«--fiel»", "--file", "pedassess-db check --help"};
    QTest::newRow("option of another command")
        << L{"check", "--url", "postgresql://h/d"} << 2 << false << L{"check", "«--url»"};
    QTest::newRow("missing value") << L{"check", "--file"} << 2 << false << L{"--file", "ФАЙЛ"};
    QTest::newRow("empty value") << L{"backup", "--to="} << 2 << false << L{"--to"};
    QTest::newRow("empty filter: every name")
        << L{"export", "--file", "x.dat", "--format", "csv", "--out", "r.csv", "--filter", ""} << 1 << false
        << L{"x.dat", "не найден"};
    QTest::newRow("a switch with a value") << L{"rekey", "--system=yes"} << 2 << false << L{"с ошибкой", "--system"};
    QTest::newRow("missing option") << L{"copy", "--from", "a.dat"} << 2 << false << L{"--to"};
    QTest::newRow("missing argument") << L{"restore"} << 2 << false << L{"КОПИЯ"};
    QTest::newRow("extra argument") << L{"restore", "a", "b"} << 2 << false << L{"«b»"};
    QTest::newRow("unknown format") << L{"export", "--format", "pdf", "--out", "x"} << 2 << false << L{"«pdf»"};
    QTest::newRow("not a number") << L{"demo", "--teachers", "много", "--results", "5"} << 2 << false
                                  << L{"--teachers", "«много»"};
    QTest::newRow("half a pair") << L{"demo", "--teachers", "5"} << 2 << false << L{"--results"};
    // A name typed wrong is the database's failure, told as the tool's: repeat the command.
    QTest::newRow("file typed wrong") << L{"check", "--file", "bzaa.dat"} << 1 << false
                                      << L{"bzaa.dat", "не найден", "повторите команду"};
}

void DbCliTest::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(bool, onStdout);
    QFETCH(QStringList, said);
    QTemporaryDir dir;
    const Run run = runTool(dir.path(), args);
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    const QString& text = onStdout ? run.out : run.err;
    for (const QString& words : said)
        QVERIFY2(text.contains(words), qPrintable(words + QStringLiteral(" not in\n") + describe(run)));
    QVERIFY2(!run.err.contains(QStringLiteral("запустите программу снова")), qPrintable(run.err));
    if (onStdout)
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QVERIFY(entriesOf(dir.path()).isEmpty()); // a mistake makes nothing
}

// With a server in the settings and the old file still beside the program, each command acts on
// the server, or refuses and names the server's own tool; --file still means the file.
void DbCliTest::configuredServer_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("inSettingsFile"); // else in the variable
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    using L = QStringList;
    QTest::newRow("export") << L{"export", "--format", "csv", "--out", "r.csv"} << false << 0
                            << "Выгружено результатов: 3,";
    QTest::newRow("export, settings file")
        << L{"export", "--format", "csv", "--out", "r.csv"} << true << 0 << "Выгружено результатов: 3,";
    QTest::newRow("export --file") << L{"export", "--file", "baza.dat", "--format", "csv", "--out", "r.csv"} << false
                                   << 0 << "Выгружено результатов: 1,";
    QTest::newRow("init") << L{"init", "--admin", "Иванова Анна", "--generate-password"} << false << 1
                          << "уже есть таблицы программы";
    QTest::newRow("demo, settings file") << L{"demo"} << true << 1 << "уже есть таблицы программы";
    QTest::newRow("check") << L{"check"} << false << 1 << "pg_amcheck";
    QTest::newRow("check, settings file") << L{"check"} << true << 1 << "pg_amcheck";
    QTest::newRow("check --file") << L{"check", "--file", "baza.dat"} << false << 0 << "исправен";
    QTest::newRow("backup") << L{"backup"} << false << 1 << "pg_dump";
    QTest::newRow("restore") << L{"restore", "copy.dat"} << false << 1 << "pg_restore";
    QTest::newRow("rekey") << L{"rekey"} << true << 1 << "ALTER ROLE";
}

void DbCliTest::configuredServer()
{
    QFETCH(QStringList, args);
    QFETCH(bool, inSettingsFile);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    TempDatabase file;
    addResults(file, 1);
    TempDatabase server(Connection::Engine::Postgres);
    addResults(server, 3);
    QVERIFY(QFile::copy(file.path(), file.folder() + QStringLiteral("/copy.dat")));
    const QStringList before = entriesOf(file.folder());
    QFile settingsFile(dbsettings::settingsFile());
    const auto removeSettings = qScopeGuard([&] { settingsFile.remove(); });
    Variables variables;
    if (inSettingsFile) {
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile).path()));
        QVERIFY(settingsFile.open(QIODevice::WriteOnly));
        settingsFile.write("[database]\nurl=\"" + server.url().toUtf8() + "\"\npassword=" + file.password().toUtf8()
                           + "\n");
        settingsFile.close();
        variables.insert(QStringLiteral("PEDASSESS_DB_PASSWORD"), QString());
    } else {
        variables.insert(QStringLiteral("PEDASSESS_DATABASE_URL"), server.url());
    }
    const QByteArray bytes = [&] {
        QFile f(file.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const Run run = runTool(file.folder(), args, variables);
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QVERIFY2((exitCode == 0 ? run.out : run.err).contains(said), qPrintable(describe(run)));
    if (exitCode != 0) {
        // The refusal names the server, its password hidden, and changes nothing.
        QVERIFY2(run.err.contains(PgConnection::withoutPassword(server.url())), qPrintable(run.err));
        QCOMPARE(entriesOf(file.folder()), before);
        QFile f(file.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == bytes);
    }
}

void DbCliTest::addressShown_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("encoded ? in the user part, sslpassword")
        << "postgresql://user:pa%3Fss@host/db?sslmode=require&sslpassword=x"
        << "postgresql://user@host/db?sslmode=require";
    QTest::newRow("bare ?") << "postgresql://user:pa?ss@host/db"
                            << "postgresql://user@host/db";
    QTest::newRow("bare /") << "postgresql://user:pa/ss@host/db?sslmode=require"
                            << "postgresql://user@host/db?sslmode=require";
    QTest::newRow("bare @") << "postgresql://user:p@ss@host:5433/db"
                            << "postgresql://user@host:5433/db";
    QTest::newRow("bare #") << "postgresql://user:pa#ss@host/db"
                            << "postgresql://user@host/db";
    QTest::newRow("bare =") << "postgres://user:pa=ss@host/db"
                            << "postgres://user@host/db";
    QTest::newRow("upper-case scheme") << "POSTGRESQL://u:secret@h/d"
                                       << "POSTGRESQL://u@h/d";
    QTest::newRow("socket folder in the host, %2F kept") << "postgresql://pedassess@%2Frun%2Fpostgresql:5433/pedassess"
                                                         << "postgresql://pedassess@%2Frun%2Fpostgresql:5433/pedassess";
    QTest::newRow("& kept") << "postgresql:///nodb?host=/run/postgresql&port=5433"
                            << "postgresql:///nodb?host=/run/postgresql&port=5433";
    QTest::newRow("password between parameters") << "postgresql:///d?host=/run/pg&password=s3&port=5433"
                                                 << "postgresql:///d?host=/run/pg&port=5433";
    QTest::newRow("both passwords first") << "postgresql://u@h/d?password=a&sslpassword=b&sslmode=require"
                                          << "postgresql://u@h/d?sslmode=require";
    QTest::newRow("only a password") << "postgresql://u@h/d?password=a%26b"
                                     << "postgresql://u@h/d";
    QTest::newRow("@ in a parameter") << "postgresql://h/d?user=a@b&password=x"
                                      << "postgresql://h/d?user=a@b";
    QTest::newRow("key=value") << "host=/run/postgresql port=5433 password=x sslpassword=y"
                               << "host=/run/postgresql port=5433";
    QTest::newRow("key=value, password first") << "password=x host=h dbname=d"
                                               << "host=h dbname=d";
    QTest::newRow("key = value, blanks kept") << "host=h  password = x  dbname=d"
                                              << "host=h  dbname=d";
    QTest::newRow("quoted value") << "host=h password='a b\\' c ?@/#' dbname=d"
                                  << "host=h dbname=d";
    QTest::newRow("escaped blank") << "host=h password=a\\ b dbname=d"
                                   << "host=h dbname=d";
    QTest::newRow("no password") << "host=h dbname='my db'"
                                 << "host=h dbname='my db'";
}

void DbCliTest::addressShown()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(PgConnection::withoutPassword(url), shown);
}

// The tool's messages show an address as it was given, less its password.
void DbCliTest::addressesInMessages()
{
    PgServer& server = PgServer::shared();
    TempDatabase target(Connection::Engine::Postgres);
    target.addUser(QStringLiteral("Иванова Анна"), QStringLiteral("x"));
    TempDatabase source;
    // The socket's folder as the host, percent-encoded as a URI has it.
    const QString encodedUrl =
        QStringLiteral("postgresql://%1@%2:%3/%4")
            .arg(QLatin1String(PgServer::kUser), QString::fromLatin1(QUrl::toPercentEncoding(server.socketDir())),
                 portOf(target.url()), target.name());
    const Run copy = runTool(source.folder(), {QStringLiteral("copy"), QStringLiteral("--from"), source.path(),
                                               QStringLiteral("--to"), encodedUrl});
    QVERIFY2(copy.exitCode == 1, qPrintable(describe(copy)));
    QVERIFY2(
        copy.err.contains(
            QStringLiteral(
                "«%1» уже есть записи (пользователей: 1, результатов: 0, ответов: 0, отметок незавершённых анкет: 0)")
                .arg(encodedUrl)),
        qPrintable(copy.err));

    const QString missing =
        server.url(QStringLiteral("no_such_database"), QLatin1String(PgServer::kUser), PgServer::kPassword);
    const Run exported = runTool(source.folder(), {QStringLiteral("export"), QStringLiteral("--url"), missing,
                                                   QStringLiteral("--format"), QStringLiteral("csv"),
                                                   QStringLiteral("--out"), QStringLiteral("r.csv")});
    QVERIFY2(exported.exitCode == 1, qPrintable(describe(exported)));
    QVERIFY2(exported.err.contains(QStringLiteral("«%1»").arg(server.url(QStringLiteral("no_such_database")))),
             qPrintable(exported.err));
    QVERIFY2(!exported.err.contains(PgServer::kPassword), qPrintable(exported.err));
}

// A file whose key stayed on the first computer: the message says that no key is set here, where
// it belongs and how to find it there; a key set but wrong is still called wrong.
void DbCliTest::secondComputerWithoutKey_data()
{
    QTest::addColumn<bool>("keySet");
    QTest::newRow("no key here") << false;
    QTest::newRow("a wrong key") << true;
}

void DbCliTest::secondComputerWithoutKey()
{
    QFETCH(bool, keySet);
    TempDatabase file(QStringLiteral("the first computer's own key"));
    addResults(file, 1);
    const QString keyVariable = keySet ? QStringLiteral("another key") : QString();
    const Run run =
        runTool(file.folder(), {QStringLiteral("check")}, {{QStringLiteral("PEDASSESS_DB_PASSWORD"), keyVariable}});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));

    // At the program's start, from the same settings.
    ScopedCurrentDir inFolder(file.folder());
    std::optional<ScopedEnv> variable;
    if (keySet)
        variable.emplace("PEDASSESS_DB_PASSWORD", keyVariable.toUtf8());
    QString atStart;
    try {
        openConnection(dbsettings::location());
    } catch (const DbError& e) {
        atStart = e.sentence(DbError::Phase::StartUp);
    }
    for (const QString& said : {run.err, atStart}) {
        const QStringList expected = keySet ? QStringList{QStringLiteral("неверный пароль")}
                                            : QStringList{QStringLiteral("на этом компьютере ключ не задан"),
                                                          QStringLiteral("PEDASSESS_DB_PASSWORD"),
                                                          dbsettings::settingsFile(),
                                                          dbsettings::systemSettingsFile(),
                                                          QStringLiteral("pedassess-db config"),
                                                          QStringLiteral("baza.dat")};
        for (const QString& words : expected)
            QVERIFY2(said.contains(words), qPrintable(words + QStringLiteral(" not in\n") + said));
        QCOMPARE(said.contains(QStringLiteral("неверный пароль")), keySet);
    }
}

// The kernel makes the entries in /proc of a process that may not dump its core root's, whoever
// runs it: seen while the tool waits for the administrator's name (before any password is read)
// and while the program shows its first window, both run as nobody.
void DbCliTest::noCoreFileOfSecrets_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("pedassess-db init") << PEDASSESS_DB_TOOL << QStringList{QStringLiteral("init")};
    QTest::newRow("pedassess") << PEDASSESS_APP << QStringList{};
}

void DbCliTest::noCoreFileOfSecrets()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    if (::geteuid() != 0)
        QSKIP("Running a process as another user (nobody) needs root.");
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("This computer has no user nobody.");
    QTemporaryDir dir;
    QVERIFY(::chown(QFile::encodeName(dir.path()).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    QProcess process;
    startAsNobody(process, dir.path(), program, args);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    const auto stop = qScopeGuard([&] {
        process.kill();
        process.waitForFinished();
    });
    const QString status = QStringLiteral("/proc/%1/status").arg(process.processId());
    const QRegularExpression uidLine(QStringLiteral("^Uid:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    uid_t owner = 0;
    QString runsAs;
    QElapsedTimer waited;
    waited.start();
    do {
        QThread::msleep(50);
        struct stat info {};
        if (::stat(QFile::encodeName(status).constData(), &info) != 0)
            break;
        owner = info.st_uid;
        QFile file(status);
        runsAs =
            file.open(QIODevice::ReadOnly) ? uidLine.match(QString::fromLatin1(file.readAll())).captured(1) : QString();
        // setpriv itself runs as root until it becomes nobody and starts the program.
    } while ((owner != 0 || runsAs != QString::number(nobody->pw_uid)) && waited.elapsed() < 30000);
    QVERIFY2(process.state() == QProcess::Running, qPrintable(process.readAllStandardError()));
    QCOMPARE(runsAs, QString::number(nobody->pw_uid));
    QCOMPARE(owner, uid_t(0));
}

// The program's open files are root's to see once it may not dump its core: a rekey run by the
// same user must still find the program that holds the file, and leave the file alone.
void DbCliTest::rekeySeesTheProgramItCannotLookInto()
{
    if (::geteuid() != 0)
        QSKIP("Running a process as another user (nobody) needs root.");
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("This computer has no user nobody.");
    TempDatabase file;
    addResults(file, 1);
    for (const QString& path : {file.folder(), file.path()})
        QVERIFY(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    QProcess program;
    startAsNobody(program, file.folder(), QStringLiteral(PEDASSESS_APP), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished();
    });
    QElapsedTimer waited;
    waited.start();
    while (!holdsOpen(program.processId(), file.path()) && waited.elapsed() < 60000
           && program.state() == QProcess::Running)
        QThread::msleep(100);
    QVERIFY2(holdsOpen(program.processId(), file.path()), qPrintable(program.readAllStandardError()));
    const QByteArray before = [&] {
        QFile f(file.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    QProcess rekey;
    startAsNobody(rekey, file.folder(), QStringLiteral(PEDASSESS_DB_TOOL),
                  {QStringLiteral("rekey"), QStringLiteral("--show-key")});
    QVERIFY(rekey.waitForFinished(120000));
    const QString said = QString::fromUtf8(rekey.readAllStandardError());
    QVERIFY2(rekey.exitCode() == 1, qPrintable(said + QString::fromUtf8(rekey.readAllStandardOutput())));
    QVERIFY2(said.contains(QStringLiteral("сейчас открыт")) && said.contains(QString::number(program.processId())),
             qPrintable(said));
    QFile f(file.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == before);
}

// With standard error not a terminal (a pipe, as in a log), a long demo says how far it has gone
// at most once a second, and ends on the whole count.
void DbCliTest::progressInALog()
{
    QTemporaryDir dir;
    constexpr int kResults = 1500;
    QElapsedTimer took;
    took.start();
    const Run run = runTool(dir.path(), {QStringLiteral("demo"), QStringLiteral("--file"), QStringLiteral("demo.dat"),
                                         QStringLiteral("--teachers"), QStringLiteral("3"), QStringLiteral("--results"),
                                         QString::number(kResults)});
    const qint64 seconds = took.elapsed() / 1000;
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty(), qPrintable(describe(run)));
    static const QRegularExpression shape(
        QStringLiteral("^Записано результатов: (\\d+) из %1 \\((\\d+)%\\)$").arg(kResults));
    for (const QString& line : lines)
        QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
    QCOMPARE(lines.last(), QStringLiteral("Записано результатов: %1 из %1 (100%)").arg(kResults));
    QVERIFY2(lines.size() <= seconds + 1,
             qPrintable(QStringLiteral("%1 lines in %2 s").arg(lines.size()).arg(seconds)));

    // The check and a change of key on that file end on all of its pages, a copy on all its rows.
    const QStringList onTheFile{QStringLiteral("--file"), QStringLiteral("demo.dat")};
    for (const auto& [args, what] :
         {std::pair{QStringList{QStringLiteral("check")} + onTheFile, QStringLiteral("Проверено страниц")},
          std::pair{QStringList{QStringLiteral("copy"), QStringLiteral("--from"), QStringLiteral("demo.dat"),
                                QStringLiteral("--to"), QStringLiteral("copy.dat")},
                    QStringLiteral("Скопировано строк")},
          std::pair{QStringList{QStringLiteral("backup")} + onTheFile, QStringLiteral("Скопировано КиБ")},
          std::pair{QStringList{QStringLiteral("rekey"), QStringLiteral("--show-key")} + onTheFile,
                    QStringLiteral("Переписано страниц")}}) {
        const Run next = runTool(dir.path(), args);
        QVERIFY2(next.exitCode == 0, qPrintable(describe(next)));
        const QStringList said = next.err.split(u'\n', Qt::SkipEmptyParts);
        const QRegularExpression whole(QStringLiteral("^%1: (\\d+) из \\1 \\(100%\\)$").arg(what));
        QVERIFY2(!said.isEmpty() && whole.match(said.last()).hasMatch(), qPrintable(describe(next)));
    }
}

// The tool's settings are the test's own (XDG_CONFIG_HOME and XDG_CONFIG_DIRS), which every run
// of the tool inherits.
int main(int argc, char** argv)
{
    isolateSettings();
    qunsetenv("PEDASSESS_DB_PASSWORD");
    qunsetenv("PEDASSESS_DATABASE_URL");
    QCoreApplication app(argc, argv);
    DbCliTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_dbcli.moc"
