// Copies of the database file and putting one back, as a school's administrator meets them:
// which copies stay, a restore after a program was killed mid-write, the owner, group and
// mode of every file made, a folder shared by the school's teachers (second Unix users), and
// a failed daily copy that reaches the next administrator.

#include "app/dailybackup.h"
#include "app/program.h"
#include "data/database.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/filecare.h"
#include "data/passwords.h"
#include "data/statements.h"
#include "kit/dialogs.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("копии-ключ");

using Run = ToolRun;

// The real tool with the test key, in `folder`; as the Unix user `uid` where one is given.
Run runTool(const QString& folder, const QStringList& args, std::optional<uid_t> uid = std::nullopt, gid_t gid = 0)
{
    std::function<void()> asUser;
    if (uid) {
        asUser = [uid, gid] {
            // Only system calls here: the child has not run anything else yet.
            if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(*uid) != 0)
                ::_exit(126);
        };
    }
    return runProgram(QStringLiteral(PEDASSESS_DB_TOOL), folder, args,
                      {{QStringLiteral("PEDASSESS_DB_PASSWORD"), kKey}}, {}, asUser);
}

QString captured(const QString& text, const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).captured(1);
}

// A database file of the program with a teacher and `results` results, closed again: no
// program holds it.
void makeDatabase(const QString& path, int results)
{
    makeFileWithResults(path, kKey, results);
}

qint64 resultsIn(const QString& path)
{
    const auto connection = SqliteConnection::open(path, kKey);
    return connection->fetch(QStringLiteral("select count(*) from rez"), {}).value(0, 0).toLongLong();
}

// Opens with the key, passes the engine's full check, and holds `results` results.
void requireSoundWith(const QString& path, qint64 results)
{
    try {
        const auto connection = SqliteConnection::open(path, kKey);
        QCOMPARE(filecare::integrityProblems(*connection), QStringList());
        QCOMPARE(resultsIn(path), results);
    } catch (const DbError& e) {
        QFAIL(qPrintable(path + QLatin1Char(' ') + e.text()));
    }
}

struct Access {
    unsigned mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    bool operator==(const Access&) const = default;
};

Access accessOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {unsigned(info.st_mode & 07777), info.st_uid, info.st_gid};
}

char* toString(const Access& access)
{
    return QTest::toString(
        QStringLiteral("%1 %2:%3").arg(access.mode, 4, 8, QLatin1Char('0')).arg(access.owner).arg(access.group));
}

void setAccess(const QString& path, const Access& access)
{
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(::chown(name.constData(), access.owner, access.group) == 0);
    QVERIFY(::chmod(name.constData(), access.mode) == 0);
}

gid_t groupNamed(const char* name)
{
    const group* found = ::getgrnam(name);
    return found ? found->gr_gid : gid_t(0);
}

void touchAt(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("x") == 1 && file.flush());
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

QList<QDateTime> timesOf(const QStringList& texts)
{
    QList<QDateTime> times;
    for (const QString& text : texts)
        times << QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    return times;
}

// A copy a day at `time` from `first` on, for `days` days.
QStringList everyDay(const QDate& first, int days, const QString& time = QStringLiteral("08:00"))
{
    QStringList texts;
    for (int d = 0; d < days; ++d)
        texts << first.addDays(d).toString(Qt::ISODate) + QLatin1Char(' ') + time;
    return texts;
}

// A second pair of Unix users of the school's group, made for a test and removed after it.
class SchoolUsers {
public:
    SchoolUsers()
    {
        const QString suffix = QString::number(::getpid());
        group_ = QStringLiteral("pedt") + suffix;
        names_ = {QStringLiteral("pedta") + suffix, QStringLiteral("pedtb") + suffix};
        if (!run(QStringLiteral("groupadd"), {group_}))
            return;
        for (const QString& name : names_) {
            if (!run(QStringLiteral("useradd"),
                     {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-g"), group_, QStringLiteral("-s"),
                      QStringLiteral("/usr/sbin/nologin"), name}))
                return;
            made_ << name;
        }
    }
    ~SchoolUsers()
    {
        for (const QString& name : made_)
            run(QStringLiteral("userdel"), {name});
        run(QStringLiteral("groupdel"), {group_});
    }
    SchoolUsers(const SchoolUsers&) = delete;
    SchoolUsers& operator=(const SchoolUsers&) = delete;

    bool made() const { return made_.size() == names_.size(); }
    gid_t gid() const { return groupNamed(group_.toLocal8Bit().constData()); }
    uid_t uid(int teacher) const
    {
        const passwd* found = ::getpwnam(names_[teacher].toLocal8Bit().constData());
        return found ? found->pw_uid : uid_t(0);
    }

private:
    static bool run(const QString& program, const QStringList& args) { return QProcess::execute(program, args) == 0; }

    QString group_;
    QStringList names_;
    QStringList made_;
};

// The child that holds a write transaction: changes every result with a cache so small that
// changed pages reach the file before the commit, says "ready", and waits to be killed.
int holdTransaction(const QString& path)
{
    try {
        const auto connection = SqliteConnection::open(path, kKey);
        sqlite3* db = connection->handle();
        if (sqlite3_exec(db, "pragma cache_size=2; begin immediate; update rez set s1 = s1 + 1;", nullptr, nullptr,
                         nullptr)
            != SQLITE_OK)
            return 2;
        if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
            return 4;
        for (;;)
            ::pause();
    } catch (const DbError&) {
        return 3;
    }
}

} // namespace

class BackupsTest : public QObject {
    Q_OBJECT
private slots:
    void copiesToKeep_data();
    void copiesToKeep();
    void backupKeepsTheChosenCopiesAndConfigShowsThem();
    void restoreAfterAProgramKilledMidWrite();
    void copiesAndRestoredFileKeepTheirAccess_data();
    void copiesAndRestoredFileKeepTheirAccess();
    void everyTeacherOfASharedFolderMakesACopy_data();
    void everyTeacherOfASharedFolderMakesACopy();
    void failedDailyCopyReachesTheNextAdministrator();
};

void BackupsTest::copiesToKeep_data()
{
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<int>("daily");
    QTest::addColumn<int>("weekly");
    QTest::addColumn<int>("monthly");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("none") << QStringList() << 7 << 4 << 12 << QStringList();
    QTest::newRow("the newest of a day") << QStringList{"2026-03-02 15:00", "2026-03-02 09:00", "2026-03-02 12:00"} << 7
                                         << 0 << 0 << QStringList{"2026-03-02 15:00"};
    QTest::newRow("the latest 7 days of 14") << everyDay({2026, 3, 1}, 14) << 7 << 0 << 0 << everyDay({2026, 3, 8}, 7);
    QTest::newRow("days with copies, not calendar days")
        << QStringList{"2026-01-05 08:00", "2026-02-10 08:00", "2026-03-01 08:00"} << 2 << 0 << 0
        << QStringList{"2026-02-10 08:00", "2026-03-01 08:00"};
    // Mondays to Sundays: 2026-03-02 is a Monday.
    QTest::newRow("the newest of each of 4 weeks")
        << everyDay({2026, 3, 2}, 38) << 0 << 4 << 0
        << QStringList{"2026-03-22 08:00", "2026-03-29 08:00", "2026-04-05 08:00", "2026-04-08 08:00"};
    // 2027-01-01 is in week 53 of 2026, with 2026-12-28..31; 2026-12-24 in week 52.
    QTest::newRow("an ISO week across the new year")
        << QStringList{"2026-12-24 08:00", "2026-12-28 08:00", "2026-12-31 08:00", "2027-01-01 08:00",
                       "2027-01-04 08:00"}
        << 0 << 3 << 0 << QStringList{"2026-12-24 08:00", "2027-01-01 08:00", "2027-01-04 08:00"};
    QStringList twiceAMonth;
    QStringList fifteenths;
    for (int m = 0; m < 15; ++m) {
        const QDate month = QDate(2025, 1, 1).addMonths(m);
        twiceAMonth << month.toString(Qt::ISODate) + QStringLiteral(" 08:00")
                    << month.addDays(14).toString(Qt::ISODate) + QStringLiteral(" 08:00");
        if (m >= 3)
            fifteenths << month.addDays(14).toString(Qt::ISODate) + QStringLiteral(" 08:00");
    }
    QTest::newRow("the newest of each of 12 months") << twiceAMonth << 0 << 0 << 12 << fifteenths;
    QTest::newRow("the three together") << (everyDay({2026, 1, 26}, 60) << QStringLiteral("2025-12-31 23:00")) << 3 << 2
                                        << 4 << QStringList{"2025-12-31 23:00", "2026-01-31 08:00", "2026-02-28 08:00",
                                                            "2026-03-22 08:00", "2026-03-24 08:00", "2026-03-25 08:00",
                                                            "2026-03-26 08:00"};
    QTest::newRow("nothing asked: the newest stays")
        << QStringList{"2026-03-01 08:00", "2026-03-02 08:00"} << 0 << 0 << 0 << QStringList{"2026-03-02 08:00"};
}

// Which copies stay, over a table of dates.
void BackupsTest::copiesToKeep()
{
    QFETCH(QStringList, made);
    QFETCH(int, daily);
    QFETCH(int, weekly);
    QFETCH(int, monthly);
    QFETCH(QStringList, kept);
    QList<QDateTime> shuffled = timesOf(made);
    std::reverse(shuffled.begin(), shuffled.end());
    QCOMPARE(filecare::copiesToKeep(shuffled, {daily, weekly, monthly}), timesOf(kept));
}

// backup keeps the copies the settings ask for, removes the leftovers of killed copies (not a
// copy being written now), and config shows the folder, the copies' size and the newest.
void BackupsTest::backupKeepsTheChosenCopiesAndConfigShowsThem()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("baza.dat"));
    makeDatabase(path, 50);
    const QString folder = dir.filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(folder));
    const QDateTime now = QDateTime::currentDateTime();
    for (int daysAgo : {40, 3, 2}) {
        const QString name = filecare::backupName(path, now.addDays(-daysAgo));
        touchAt(QDir(folder).filePath(name), now.addDays(-daysAgo));
    }
    const QString killed = QDir(folder).filePath(filecare::backupName(path, now.addDays(-2)) + QStringLiteral(".part"));
    touchAt(killed, now.addSecs(-2 * 3600));
    const QString beingWritten =
        QDir(folder).filePath(filecare::backupName(path, now.addSecs(-5)) + QStringLiteral(".part"));
    touchAt(beingWritten, now.addSecs(-5));
    const QString settings = dbsettings::settingsFile();
    {
        QSettings ini(settings, QSettings::IniFormat);
        ini.setValue(dbsettings::backupkeys::dailyKept, 2);
        ini.setValue(dbsettings::backupkeys::weeklyKept, 0);
        ini.setValue(dbsettings::backupkeys::monthlyKept, 1);
    }
    const auto forget = qScopeGuard([&] {
        QSettings ini(settings, QSettings::IniFormat);
        for (const QString& key : {dbsettings::backupkeys::dailyKept, dbsettings::backupkeys::weeklyKept,
                                   dbsettings::backupkeys::monthlyKept})
            ini.remove(key);
    });

    const Run made = runTool(dir.path(), {QStringLiteral("backup")});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QString copy = captured(made.out, QStringLiteral("^Резервная копия: (.+)$"));
    // Today's, and the newest of the latest day before it with a copy.
    const QStringList kept = filecare::backupsOf(path, folder);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.last(), copy);
    QCOMPARE(kept.first(), QDir(folder).filePath(filecare::backupName(path, now.addDays(-2))));
    QVERIFY(!QFile::exists(killed));
    QVERIFY(QFile::exists(beingWritten));
    requireSoundWith(copy, 50);

    const Run config = runTool(dir.path(), {QStringLiteral("config")});
    QCOMPARE(config.exitCode, 0);
    QVERIFY2(config.out.contains(QStringLiteral("папка ") + folder + QLatin1Char('\n')), qPrintable(config.out));
    const qint64 bytes = QFileInfo(kept.first()).size() + QFileInfo(kept.last()).size();
    QVERIFY2(config.out.contains(QStringLiteral("копий: 2, общий размер: "))
                 && config.out.contains(QStringLiteral("(%1 байт)").arg(bytes)),
             qPrintable(config.out));
    QVERIFY(config.out.contains(QStringLiteral("последняя копия: ") + copy));
    QVERIFY(config.out.contains(QStringLiteral("backup/daily-kept = 2")));
}

// A program killed in the middle of a write leaves its journal beside the file. restore is
// refused while the program runs; once it is gone, the journal goes back into its own file,
// never into the restored one: both the restored and the set-aside file are sound.
void BackupsTest::restoreAfterAProgramKilledMidWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("baza.dat"));
    makeDatabase(path, 3000);
    const Run made = runTool(dir.path(), {QStringLiteral("backup"), QStringLiteral("--to"), dir.filePath("copies")});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QString copy = captured(made.out, QStringLiteral("^Резервная копия: (.+)$"));
    SqliteConnection::open(path, kKey)->execute(sql::storeResult, params::result(1, {1, 2, 3, 4, 5, 6, 7, 8, 9}));

    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("hold-transaction"), path});
    const auto killWriter = qScopeGuard([&] {
        writer.kill();
        writer.waitForFinished();
    });
    QVERIFY(writer.waitForReadyRead(60000));
    QCOMPARE(writer.readAllStandardOutput(), QByteArray("ready\n"));
    const QString journal = path + QStringLiteral("-journal");
    QVERIFY(QFileInfo(journal).size() > 0);

    Run refused = runTool(dir.path(), {QStringLiteral("restore"), copy});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("сейчас открыт")), qPrintable(refused.err));

    ::kill(pid_t(writer.processId()), SIGKILL);
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo(journal).size() > 0); // a hot journal, as a crash leaves it

    const Run restored = runTool(dir.path(), {QStringLiteral("restore"), copy});
    QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
    const QString aside = captured(restored.out, QStringLiteral("^Прежний файл сохранён как «(.+)»\\.$"));
    QVERIFY(!aside.isEmpty());
    requireSoundWith(path, 3000);
    requireSoundWith(aside, 3001);
    QCOMPARE(SqliteConnection::open(aside, kKey)
                 ->fetch(QStringLiteral("select count(*) from rez where s1 = 2"), {})
                 .value(0, 0)
                 .toInt(),
             30); // the killed change is gone: results 2, 102, ..., 2902 as they were
}

void BackupsTest::copiesAndRestoredFileKeepTheirAccess_data()
{
    QTest::addColumn<Access>("live");
    QTest::addColumn<unsigned>("copyMode");
    const gid_t users = groupNamed("users");
    QTest::newRow("the owner's alone") << Access{0600, 0, 0} << 0600u;
    QTest::newRow("the school's group writes") << Access{0660, 0, users} << 0660u;
    QTest::newRow("another owner, the group reads") << Access{0640, 65534, users} << 0640u;
}

// The restored file keeps the live file's owner, group and mode; a copy is its owner's alone, or
// also its group's as the database file is, never anybody's.
void BackupsTest::copiesAndRestoredFileKeepTheirAccess()
{
    QFETCH(Access, live);
    QFETCH(unsigned, copyMode);
    if (::geteuid() != 0)
        QSKIP("giving a file another owner and group needs root");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("baza.dat"));
    makeDatabase(path, 20);
    setAccess(path, live);

    const Run made = runTool(dir.path(), {QStringLiteral("backup")});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QString copy = captured(made.out, QStringLiteral("^Резервная копия: (.+)$"));
    QCOMPARE(accessOf(copy).mode, copyMode);
    if (copyMode & 0060)
        QCOMPARE(accessOf(copy).group, live.group);

    // A copy another tool left readable by all does not make the file so.
    QVERIFY(::chmod(QFile::encodeName(copy).constData(), 0644) == 0);
    const Run restored = runTool(dir.path(), {QStringLiteral("restore"), copy});
    QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
    QCOMPARE(accessOf(path), live);
    requireSoundWith(path, 20);
}

void BackupsTest::everyTeacherOfASharedFolderMakesACopy_data()
{
    QTest::addColumn<bool>("madeBefore"); // by an earlier version, for the first teacher alone
    QTest::newRow("no folder yet") << false;
    QTest::newRow("a folder the first teacher alone may write") << true;
}

// backups/ beside a file the school's group shares is made writable by that group (setgid as
// the database's folder), or opened to it by its owner: the second teacher's copy works as
// well as the first's.
void BackupsTest::everyTeacherOfASharedFolderMakesACopy()
{
    QFETCH(bool, madeBefore);
    if (::geteuid() != 0)
        QSKIP("two teachers need two Unix users, which only root can make");
    SchoolUsers teachers;
    if (!teachers.made())
        QSKIP("useradd or groupadd failed: no second Unix user on this computer");
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString school = dir.filePath(QStringLiteral("school"));
    QVERIFY(QDir().mkpath(school));
    setAccess(school, {02770, 0, teachers.gid()});
    const QString path = school + QStringLiteral("/baza.dat");
    makeDatabase(path, 20);
    setAccess(path, {0660, 0, teachers.gid()});
    if (madeBefore) {
        QVERIFY(QDir().mkpath(school + QStringLiteral("/backups")));
        setAccess(school + QStringLiteral("/backups"), {02755, teachers.uid(0), teachers.gid()});
    }

    for (int teacher : {0, 1}) {
        const Run made = runTool(school, {QStringLiteral("backup")}, teachers.uid(teacher), teachers.gid());
        QVERIFY2(made.exitCode == 0, qPrintable(QStringLiteral("teacher %1: %2").arg(teacher).arg(made.err)));
        const QString copy = captured(made.out, QStringLiteral("^Резервная копия: (.+)$"));
        QCOMPARE(accessOf(copy), (Access{0660, teachers.uid(teacher), teachers.gid()}));
        QTest::qWait(5); // the next copy's name is another millisecond's
    }
    const Access folder = accessOf(school + QStringLiteral("/backups"));
    QCOMPARE(folder.mode, 02770u);
    QCOMPARE(folder.group, teachers.gid());
}

// A teacher's failed daily copy is kept beside the database file; the next administrator's
// start shows it, once.
void BackupsTest::failedDailyCopyReachesTheNextAdministrator()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Администратор"), passwords::hash(QStringLiteral("adm")), 2);
    db.addUser(QStringLiteral("Алексеева Анна"), passwords::hash(QStringLiteral("a")), 1);
    QFile notAFolder(db.folder() + QStringLiteral("/файл"));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    ScopedSetting daily(dbsettings::backupkeys::daily, true);
    auto where = std::make_unique<ScopedSetting>(dbsettings::backupkeys::folder,
                                                 notAFolder.fileName() + QStringLiteral("/копии"));
    const auto errorsOf = [&](const QString& fio, const QString& password) {
        DialogScript dialogs;
        auto program = startAs(db, fio, password);
        [&] { QTRY_VERIFY(!program->dailyBackup().running()); }();
        QTest::qWait(600); // a report would come within the next turns of the poll
        return dialogs.texts(DialogScript::Kind::Error);
    };

    QCOMPARE(errorsOf(QStringLiteral("Алексеева Анна"), QStringLiteral("a")), QStringList());
    QVERIFY(QFile::exists(DailyBackup::noteOf(db.path())));

    // The folder is mended: the administrator's own copy works, and he hears of the teacher's.
    where.reset();
    where = std::make_unique<ScopedSetting>(dbsettings::backupkeys::folder, db.folder() + QStringLiteral("/копии"));
    const QStringList shown = errorsOf(QStringLiteral("Администратор"), QStringLiteral("adm"));
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("Не удалось сделать ежедневную резервную копию базы данных ")
                                      + db.path()),
             qPrintable(shown.first()));
    QVERIFY(shown.first().contains(notAFolder.fileName() + QStringLiteral("/копии")));
    QVERIFY(!QFile::exists(DailyBackup::noteOf(db.path())));
    QCOMPARE(filecare::backupsOf(db.path(), db.folder() + QStringLiteral("/копии")).size(), 1);

    QCOMPARE(errorsOf(QStringLiteral("Администратор"), QStringLiteral("adm")), QStringList());
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "hold-transaction") == 0)
        return holdTransaction(QString::fromLocal8Bit(argv[2]));
    useTestScreen();
    isolateSettings();
    QApplication app(argc, argv);
    appstyle::apply(app);
    BackupsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_backups.moc"
