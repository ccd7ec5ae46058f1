// A change of a file's key: stopped by a real kill -9 at any step and again at any step of the
// rerun, met by another program's write, and followed by the restore of a copy made before it.
// The stops are made by this program run again as a child (--rekey-killed-at) that changes the
// key through the library and kills itself at the step.

#include "data/connect.h"
#include "data/database.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/drafts.h"
#include "data/rekey.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <future>
#include <sqlite3.h>

namespace {

const char* const kChildArgument = "--rekey-killed-at";
const QString kOldKey = QStringLiteral("old-key-of-the-school");

const QMap<QString, keychange::Step> kSteps{{QStringLiteral("new-key-stored"), keychange::Step::NewKeyStored},
                                            {QStringLiteral("copy-written"), keychange::Step::CopyWritten},
                                            {QStringLiteral("file-replaced"), keychange::Step::FileReplaced}};

// The child: changes the key of the file and kills itself (SIGKILL: nothing more is written)
// when the step is reached.
int rekeyKilledAt(const QString& step, const QString& file)
{
    try {
        keychange::run(dbsettings::locationOf(file), dbsettings::settingsFile(), std::nullopt,
                       [wanted = kSteps.value(step)](keychange::Step reached) {
                           if (reached == wanted)
                               std::raise(SIGKILL);
                       });
    } catch (const DbError& e) {
        qWarning("%s", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

// Runs the child on `file`; whether it was killed at the step.
bool killedAt(const QString& step, const QString& file)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildArgument), step, file});
    return child.waitForFinished(120000) && child.exitStatus() == QProcess::CrashExit;
}

// The settings of a computer whose file has kOldKey, and nothing else.
void settingsWithTheOldKey()
{
    QFile::remove(dbsettings::settingsFile());
    dbsettings::storeSecrets(dbsettings::settingsFile(), {{dbsettings::kPasswordKey, kOldKey}});
}

// A file under kOldKey with a teacher's results and the statements ticked for them.
void makeFile(const QString& path, int results = 20)
{
    const auto connection = SqliteConnection::open(path, kOldKey, SqliteConnection::Mode::CreateNew);
    schema::createTables(*connection);
    answers::createTable(*connection);
    drafts::createTable(*connection);
    connection->transaction([&] {
        connection->execute(sql::addUserWithRole,
                            params::newUserWithRole(QStringLiteral("Иванова Анна"), QStringLiteral("hash"), 1));
        for (int r = 0; r < results; ++r) {
            connection->execute(sql::storeDatedResult,
                                params::datedResult(1, SectionPercentages{r % 100, 50, 60, 70, 80, 90, 40, 30, 20},
                                                    QStringLiteral("2026-01-01 10:00:00")));
            answers::insert(*connection, r + 1,
                            {{QStringLiteral("s1"), 1, 1}, {QStringLiteral("s2"), 2, 3}, {QStringLiteral("s9"), 1, 2}});
        }
    });
}

// The rows of every table, counted.
QMap<QString, qint64> rowsIn(Connection& connection)
{
    QMap<QString, qint64> rows;
    for (const QString& table : connection.tableNames())
        rows[table] =
            connection.fetch(QStringLiteral("select count(*) from \"%1\"").arg(table), {}).value(0, 0).toLongLong();
    return rows;
}

// The file opened as the program opens it at its start, by the settings alone.
QMap<QString, qint64> rowsAsTheProgramOpens(const QString& path)
{
    const auto connection = openConnection(dbsettings::locationOf(path));
    return rowsIn(*connection);
}

bool opensWith(const QString& path, const QString& key)
{
    try {
        SqliteConnection::open(path, key);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

QString settingInFile(const QString& key)
{
    return QSettings(dbsettings::settingsFile(), QSettings::IniFormat).value(key).toString();
}

// The real pedassess-db in `folder`, its key from the settings alone.
ToolRun runTool(const QString& folder, const QStringList& args)
{
    return runProgram(QStringLiteral(PEDASSESS_DB_TOOL), folder, args,
                      {{QStringLiteral("PEDASSESS_DB_PASSWORD"), QString()}});
}

// Another program's connection to the file whose write meets the change of key: it tells when
// it first waits for the lock, and waits for it (up to a minute) as long as it takes.
class WaitingWriter {
public:
    explicit WaitingWriter(const QString& path) : connection_(SqliteConnection::open(path, kOldKey))
    {
        sqlite3_busy_handler(connection_->handle(), &WaitingWriter::busy, this);
    }

    // Starts a result's insert on a thread of its own; returns once it waits for the lock or
    // has finished.
    void start()
    {
        outcome_ = std::async(std::launch::async, [this]() -> std::optional<DbError> {
            try {
                connection_->execute(sql::storeDatedResult,
                                     params::datedResult(1, SectionPercentages{77, 77, 77, 77, 77, 77, 77, 77, 77},
                                                         QStringLiteral("2026-02-02 12:00:00")));
                settled_ = true;
                return std::nullopt;
            } catch (const DbError& e) {
                settled_ = true;
                return e;
            }
        });
        while (!waiting_ && !settled_)
            QThread::msleep(2);
    }
    // The failure the program would show, or none when the row was reported stored.
    std::optional<DbError> outcome() { return outcome_.get(); }

private:
    static int busy(void* self, int attempts)
    {
        static_cast<WaitingWriter*>(self)->waiting_ = true;
        sqlite3_sleep(20);
        return attempts < 3000 ? 1 : 0;
    }

    std::unique_ptr<SqliteConnection> connection_;
    std::future<std::optional<DbError>> outcome_;
    std::atomic<bool> waiting_{false};
    std::atomic<bool> settled_{false};
};

} // namespace

class RekeyTest : public QObject {
    Q_OBJECT
private slots:
    void killedTwiceLosesNeitherKeyNorRow_data();
    void killedTwiceLosesNeitherKeyNorRow();
    void aWriteDuringTheChangeIsKeptOrRefused_data();
    void aWriteDuringTheChangeIsKeptOrRefused();
    void aCopyMadeBeforeTheChangeIsRestoredAfterIt();
};

// Killed at one step, the rerun killed at another, and a last run to the end: after each stop
// the file opens by the settings with every row; at the end the settings name the file's one
// key, and keep every key it had before for the copies made under them.
void RekeyTest::killedTwiceLosesNeitherKeyNorRow_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    for (const QString& first : kSteps.keys())
        for (const QString& second : kSteps.keys())
            QTest::addRow("%s, then %s", qPrintable(first), qPrintable(second)) << first << second;
}

void RekeyTest::killedTwiceLosesNeitherKeyNorRow()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("baza.dat"));
    settingsWithTheOldKey();
    makeFile(path);
    const QMap<QString, qint64> before = rowsAsTheProgramOpens(path);

    QStringList keysTheFileHad{kOldKey};
    for (const QString& step : {first, second}) {
        QVERIFY2(killedAt(step, path), qPrintable(step));
        QCOMPARE(rowsAsTheProgramOpens(path), before);
        if (step == QLatin1String("file-replaced"))
            keysTheFileHad << dbsettings::pendingPassword();
    }

    keychange::run(dbsettings::locationOf(path), dbsettings::settingsFile(), std::nullopt);
    const QString key = settingInFile(dbsettings::kPasswordKey);
    QVERIFY(opensWith(path, key));
    QCOMPARE(rowsIn(*SqliteConnection::open(path, key)), before);
    QVERIFY(settingInFile(dbsettings::kPendingKey).isEmpty());
    const QStringList retired = dbsettings::retiredPasswords();
    QVERIFY(!retired.contains(key));
    for (const QString& had : keysTheFileHad) {
        QVERIFY(had != key);
        QVERIFY(retired.contains(had));
        QVERIFY(!opensWith(path, had));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("baza.dat")});
}

// Another program (on another computer, out of the check for programs that hold the file open)
// stores a result while the key changes: its write is in the file afterwards, or it is told it
// failed; it never hears "stored" of a row the new file lacks.
void RekeyTest::aWriteDuringTheChangeIsKeptOrRefused_data()
{
    QTest::addColumn<QString>("step");
    for (const QString& step : kSteps.keys())
        QTest::newRow(qPrintable(step)) << step;
}

void RekeyTest::aWriteDuringTheChangeIsKeptOrRefused()
{
    QFETCH(QString, step);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("baza.dat"));
    settingsWithTheOldKey();
    makeFile(path);
    WaitingWriter writer(path);

    const keychange::Outcome changed =
        keychange::run(dbsettings::locationOf(path), dbsettings::settingsFile(), std::nullopt,
                       [&, wanted = kSteps.value(step)](keychange::Step reached) {
                           if (reached == wanted)
                               writer.start();
                       });
    const std::optional<DbError> failed = writer.outcome();
    const qint64 stored = SqliteConnection::open(path, changed.newKey)
                              ->fetch(QStringLiteral("select count(*) from rez where s1 = 77"), {})
                              .value(0, 0)
                              .toLongLong();
    QVERIFY2(failed || stored == 1, "the write was reported stored and is not in the file");
    if (failed)
        QVERIFY2(failed->cause() == DbError::Cause::Busy || failed->cause() == DbError::Cause::Replaced,
                 qPrintable(failed->text()));
    QCOMPARE(stored, failed ? 0 : 1);
}

// A copy made by `backup` before `rekey` is checked and restored after it, by the tool with the
// settings alone; `config` says the earlier keys are kept and shows none of them.
void RekeyTest::aCopyMadeBeforeTheChangeIsRestoredAfterIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("baza.dat"));
    settingsWithTheOldKey();
    makeFile(path);
    const QMap<QString, qint64> before = rowsAsTheProgramOpens(path);

    const ToolRun backup =
        runTool(dir.path(), {QStringLiteral("backup"), QStringLiteral("--to"), dir.filePath("copies")});
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.err));
    const QStringList copies = QDir(dir.filePath("copies")).entryList(QDir::Files);
    QCOMPARE(copies.size(), 1);
    const QString copy = QDir(dir.filePath("copies")).filePath(copies.first());
    const ToolRun rekeyed = runTool(dir.path(), {QStringLiteral("rekey")});
    QVERIFY2(rekeyed.exitCode == 0, qPrintable(rekeyed.err));
    QVERIFY(!opensWith(path, kOldKey));

    const ToolRun checked = runTool(dir.path(), {QStringLiteral("check"), QStringLiteral("--file"), copy});
    QVERIFY2(checked.exitCode == 0 && checked.out.contains(QStringLiteral("исправен")), qPrintable(checked.err));
    const ToolRun restored = runTool(dir.path(), {QStringLiteral("restore"), copy});
    QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
    QCOMPARE(rowsAsTheProgramOpens(path), before);

    const ToolRun config = runTool(dir.path(), {QStringLiteral("config")});
    QVERIFY(config.out.contains(QStringLiteral("database/old-passwords = задан (скрыт)")));
    QVERIFY(!config.out.contains(kOldKey));
    QVERIFY(!config.out.contains(settingInFile(dbsettings::kPasswordKey)));
}

int main(int argc, char** argv)
{
    // The child inherits the parent's settings folders and must not get folders of its own.
    if (argc > 3 && qstrcmp(argv[1], kChildArgument) == 0) {
        QCoreApplication app(argc, argv);
        return rekeyKilledAt(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    isolateSettings();
    qunsetenv("PEDASSESS_DB_PASSWORD");
    QCoreApplication app(argc, argv);
    RekeyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_rekey.moc"
