// pedassess-db, the real binary run in a temporary folder: the file it creates, the path it
// prints, the first administrator's row, and what it refuses.

#include "data/database.h"
#include "data/filecare.h"
#include "data/passwords.h"
#include "data/statements.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <future>

namespace {
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool in `folder` with the test key as the database password, `input` on its
// standard input.
Run runTool(const QString& folder, const QStringList& args, const QString& input, const QString& configHome = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEDASSESS_DB_PASSWORD"), TempDatabase::kPassword);
    if (!configHome.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PEDASSESS_DB_TOOL), args);
    if (!process.waitForStarted())
        return {};
    process.write(input.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString captured(const QString& text, const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).captured(1);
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
// check; of the copies only the newest backup/keep stay.
void DbToolTest::backupWhileAnotherProgramWrites()
{
    TempDatabase db;
    fill(db, 2000);
    QTemporaryDir config;
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("pedassess"))));
    QFile ini(config.filePath(QStringLiteral("pedassess/pedassess.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[backup]\nkeep=2\n");
    ini.close();

    std::atomic<bool> writing = true;
    std::atomic<int> stored = 0;
    auto writer = std::async(std::launch::async, [&] {
        const auto other = SqliteConnection::open(db.path(), db.password());
        while (writing) {
            other->execute(sql::storeResult, params::result(1, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
            ++stored;
        }
    });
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

    QCOMPARE(copiesIn(folder).size(), 2);
    QVERIFY(!QFile::exists(made[0])); // the oldest went
    for (const QString& copy : made.mid(1)) {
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

    const QString damaged = db.folder() + QStringLiteral("/damaged.dat");
    QVERIFY(QFile::copy(copy, damaged));
    damage(damaged);
    const QByteArray before = bytesOf(db.path());
    run = runTool(db.folder(), {QStringLiteral("restore"), damaged}, {});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QStringLiteral("повреждён")));
    QCOMPARE(bytesOf(db.path()), before);

    run = runTool(db.folder(), {QStringLiteral("restore"), copy}, {});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(resultsIn(db.path()), 2000);
    const QString aside = captured(run.out, QStringLiteral("^Прежний файл сохранён как «(.+)»\\.$"));
    QCOMPARE(resultsIn(aside), 2001);
}

QTEST_GUILESS_MAIN(DbToolTest)
#include "test_dbtool.moc"
