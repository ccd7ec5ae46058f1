// pedassess-db, the real binary run in a temporary folder: the file it creates, the path it
// prints, the first administrator's row, and what it refuses.

#include "data/database.h"
#include "data/passwords.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool in `folder` with the test key as the database password, `input` on its
// standard input.
Run runTool(const QString& folder, const QStringList& args, const QString& input)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEDASSESS_DB_PASSWORD"), TempDatabase::kPassword);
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

QTEST_GUILESS_MAIN(DbToolTest)
#include "test_dbtool.moc"
