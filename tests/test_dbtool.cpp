// pedassess-db, the real binary run in a temporary folder: the file it creates, the path it
// prints, the first administrator's row, and what it refuses.

#include "data/database.h"
#include "data/passwords.h"
#include "data/query.h"
#include "data/storedresults.h"
#include "model/places.h"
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
    void demoAnswersAgreeWithThePercentages();
    void upgradeAddsTheAnswersTable_data();
    void upgradeAddsTheAnswersTable();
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
    SqliteConnection& c = db.connection();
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
}

QTEST_GUILESS_MAIN(DbToolTest)
#include "test_dbtool.moc"
