// pedassess-db copy and upgrade, the real binary on real files and on the tests' own server:
// every table carried either way, a target with rows refused, a new file's key and mode, the
// upgrade of a server and of a names table without the Russian order; and a server connection
// lost inside a transaction.

#include "data/database.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/drafts.h"
#include "data/pgconnection.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "pgserver.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>
#include <grp.h>
#include <optional>
#include <sys/stat.h>

namespace {

using Run = ToolRun;

// The tool in `folder`, with the test's environment (its own settings folders) changed by
// `variables`; by default the database key is the tests' one.
Run runTool(const QString& folder, const QStringList& args,
            const Variables& variables = {{QStringLiteral("PEDASSESS_DB_PASSWORD"), TempDatabase::kPassword}})
{
    return runProgram(QStringLiteral(PEDASSESS_DB_TOOL), folder, args, variables);
}

// The columns of every table, in an order that sorts each table's rows completely.
const QList<QPair<QString, QString>> kTables{
    {QStringLiteral("users"), QStringLiteral("id, fio, id_dolg, pass, id_rol")},
    {QStringLiteral("rez"), QStringLiteral("id, id_user, dat, s1, s2, s3, s4, s5, s6, s7, s8, s9")},
    {QStringLiteral("otvety"), QStringLiteral("id_rez, razdel, punkt, nomer")},
    {QStringLiteral("chernovik"), QStringLiteral("id_user, razdel, punkt, nomer, stranica, dat")},
};

// Every row of every table there, ids and dates included.
QMap<QString, QList<QVariantList>> everyRow(Connection& connection)
{
    QMap<QString, QList<QVariantList>> rows;
    const QStringList present = connection.tableNames();
    for (const auto& [table, columns] : kTables) {
        if (!present.contains(table))
            continue;
        const Snapshot s = connection.fetch(QStringLiteral("select %1 from %2 order by %1").arg(columns, table), {});
        for (int r = 0; r < s.rowCount; ++r)
            rows[table] << s.row(r);
    }
    return rows;
}

qint64 countOf(Connection& connection, const QString& table)
{
    return connection.fetch(QStringLiteral("select count(*) from ") + table, {}).value(0, 0).toLongLong();
}

bool hasResultsByUserIndex(Connection& connection)
{
    const QString sql = connection.engine() == Connection::Engine::Postgres
                            ? QStringLiteral("select count(*) from pg_indexes where indexname = 'rez_id_user_dat'")
                            : QStringLiteral("select count(*) from sqlite_master where name = 'rez_id_user_dat'");
    return connection.fetch(sql, {}).value(0, 0).toInt() == 1;
}

// A school's data: names that COPY's text format must escape (and one that reads like its
// null), a removed user's id left unused, results with their dates and answers, and one
// teacher's unfinished questionnaire (where the file has these tables).
void fillSchool(TempDatabase& db, int results, int answersEach)
{
    Connection& c = db.connection();
    c.transaction([&] {
        const qint64 admin = db.addUser(QStringLiteral("Ёлкина Анна"), QStringLiteral("hash-a"), 2);
        const qint64 gone = db.addUser(QStringLiteral("Удалённый"), QStringLiteral("x"));
        const qint64 odd = db.addUser(QStringLiteral("Таб\tперевод\nстроки\\черта\rвозврат"), QVariant());
        const qint64 nullish = db.addUser(QStringLiteral("\\N"), QStringLiteral("hash-n"));
        c.execute(sql::deleteUser, params::user(gone));
        const qint64 teachers[] = {admin, odd, nullish};
        for (int r = 0; r < results; ++r) {
            const QDateTime dat = QDateTime(QDate(2025, 1, 1), QTime(8, 0, 7)).addSecs(r * 3671);
            const qint64 id = db.addResult(teachers[r % 3], dat.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                           {r % 101, 50, 60, 70, 80, 90, 40, 30, r % 7});
            std::vector<AnswerPlace> places;
            for (int a = 0; a < answersEach; ++a)
                places.push_back({QStringLiteral("s%1").arg(a % 9 + 1), a / 9 + 1, a % 3 + 1});
            answers::insert(c, id, places);
        }
        if (drafts::tableExists(c))
            drafts::save(c, odd, {{QStringLiteral("s2"), 1, 1}, {QStringLiteral("s4"), 3, 2}}, QStringLiteral("s4"));
    });
}

// Where a copy goes: a new file, a fresh database on the server (without tables, or with
// today's empty ones).
enum class Target { NewFile, EmptyServer, ServerWithTables };

} // namespace
Q_DECLARE_METATYPE(Target)

class DbCopyTest : public QObject {
    Q_OBJECT
private slots:
    void copiesEveryTable_data();
    void copiesEveryTable();
    void refusesATargetWithRows_data();
    void refusesATargetWithRows();
    void newFileGetsAKeyAndModeOfItsOwn_data();
    void newFileGetsAKeyAndModeOfItsOwn();
    void failedCopyLeavesNoFile();
    void upgradesAServer_data();
    void upgradesAServer();
    void upgradeGivesNamesTheRussianOrder_data();
    void upgradeGivesNamesTheRussianOrder();
    void connectionLostInsideATransaction_data();
    void connectionLostInsideATransaction();
};

void DbCopyTest::copiesEveryTable_data()
{
    QTest::addColumn<Connection::Engine>("source");
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("olderSource"); // a file made before the answers and the saved ticks
    QTest::addColumn<int>("results");
    QTest::addColumn<int>("answersEach");
    using E = Connection::Engine;
    QTest::newRow("file to server") << E::Sqlite << Target::EmptyServer << false << 30 << 12;
    QTest::newRow("file to server with tables") << E::Sqlite << Target::ServerWithTables << false << 30 << 12;
    QTest::newRow("server to file") << E::Postgres << Target::NewFile << false << 30 << 12;
    QTest::newRow("file to file") << E::Sqlite << Target::NewFile << false << 30 << 12;
    QTest::newRow("older file to server") << E::Sqlite << Target::EmptyServer << true << 30 << 0;
    // More answers than one batch holds, a result's answers across the batch's end.
    QTest::newRow("many answers, file to server") << E::Sqlite << Target::EmptyServer << false << 560 << 90;
    QTest::newRow("many answers, server to file") << E::Postgres << Target::NewFile << false << 560 << 90;
}

// Every row of every table arrives as it was; the counts are printed; the target has every
// table and index; new rows on the target get ids after the copied ones.
void DbCopyTest::copiesEveryTable()
{
    QFETCH(Connection::Engine, source);
    QFETCH(Target, target);
    QFETCH(bool, olderSource);
    QFETCH(int, results);
    QFETCH(int, answersEach);

    std::unique_ptr<TempDatabase> from =
        olderSource ? std::make_unique<TempDatabase>(TempDatabase::kPassword, TempDatabase::Made::BeforeAnswers)
                    : std::make_unique<TempDatabase>(source);
    fillSchool(*from, results, answersEach);
    const QMap<QString, QList<QVariantList>> rows = everyRow(from->connection());
    QCOMPARE(rows.value(QStringLiteral("users")).size(), 3);
    QCOMPARE(rows.value(QStringLiteral("otvety")).size(), results * answersEach);
    QCOMPARE(rows.value(QStringLiteral("chernovik")).size(), olderSource ? 0 : 2);

    QTemporaryDir dir;
    std::optional<TempDatabase> server;
    QString to = dir.filePath(QStringLiteral("copy.dat"));
    if (target == Target::ServerWithTables) {
        server.emplace(Connection::Engine::Postgres);
        to = server->url();
    } else if (target == Target::EmptyServer) {
        server.emplace(Connection::Engine::Postgres);
        for (const QString& table :
             {QStringLiteral("chernovik"), QStringLiteral("otvety"), QStringLiteral("rez"), QStringLiteral("users")})
            server->connection().execute(QStringLiteral("drop table ") + table, {});
        to = server->url();
    }
    const QString fromPlace = source == Connection::Engine::Postgres ? from->url() : from->path();
    const Run run =
        runTool(dir.path(), {QStringLiteral("copy"), QStringLiteral("--from"), fromPlace, QStringLiteral("--to"), to});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    QString counts = QStringLiteral("пользователей 3, результатов %1").arg(results);
    if (!olderSource)
        counts += QStringLiteral(", ответов %1, отметок незавершённых анкет 2").arg(results * answersEach);
    QVERIFY2(run.out.contains(counts + QLatin1Char('\n')), qPrintable(run.out));

    const std::unique_ptr<Connection> copied =
        server ? server->connect() : std::unique_ptr<Connection>(SqliteConnection::open(to, TempDatabase::kPassword));
    QCOMPARE(everyRow(*copied), rows);
    QVERIFY(answers::tableExists(*copied) && drafts::tableExists(*copied));
    QVERIFY(hasResultsByUserIndex(*copied));
    QVERIFY(schema::namesInRussianOrder(*copied));

    const qint64 largest = copied->fetch(QStringLiteral("select max(id) from rez"), {}).value(0, 0).toLongLong();
    copied->execute(sql::addUser, params::newUser(QStringLiteral("Новая"), QStringLiteral("x")));
    QCOMPARE(copied->fetch(QStringLiteral("select max(id) from users"), {}).value(0, 0).toLongLong(), 5);
    QCOMPARE(answers::storeWithResult(*copied, 5, {}, {{QStringLiteral("s1"), 1, 1}}), largest + 1);
}

void DbCopyTest::refusesATargetWithRows_data()
{
    QTest::addColumn<QString>("table"); // the one table with a row in the target
    QTest::addColumn<QString>("said");
    QTest::newRow("users") << "users"
                           << "пользователей: 1, результатов: 0, ответов: 0, отметок незавершённых анкет: 0";
    QTest::newRow("answers alone") << "otvety"
                                   << "пользователей: 0, результатов: 0, ответов: 1, отметок незавершённых анкет: 0";
    QTest::newRow("saved ticks alone")
        << "chernovik"
        << "пользователей: 0, результатов: 0, ответов: 0, отметок незавершённых анкет: 1";
}

// A target with a row in any table is refused, its address shown as it is, and nothing is
// written into it.
void DbCopyTest::refusesATargetWithRows()
{
    QFETCH(QString, table);
    QFETCH(QString, said);
    TempDatabase source;
    fillSchool(source, 3, 4);
    TempDatabase target(Connection::Engine::Postgres);
    Connection& c = target.connection();
    if (table == QLatin1String("users"))
        target.addUser(QStringLiteral("Уже есть"), QStringLiteral("x"));
    else if (table == QLatin1String("otvety"))
        answers::insert(c, 77, {{QStringLiteral("s1"), 1, 1}});
    else
        drafts::save(c, 77, {{QStringLiteral("s1"), 1, 1}}, QStringLiteral("s1"));
    const QMap<QString, QList<QVariantList>> before = everyRow(c);

    const Run run = runTool(source.folder(), {QStringLiteral("copy"), QStringLiteral("--from"), source.path(),
                                              QStringLiteral("--to"), target.url()});
    QVERIFY(run.exitCode > 0);
    QVERIFY2(run.err.contains(QStringLiteral("В базе данных «%1» уже есть записи (%2)")
                                  .arg(PgConnection::withoutPassword(target.url()), said)),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("Ничего не скопировано")), qPrintable(run.err));
    QCOMPARE(everyRow(c), before);
}

void DbCopyTest::newFileGetsAKeyAndModeOfItsOwn_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("system"); // the key goes into the computer's settings file
    QTest::addColumn<QString>("group");
    QTest::newRow("the user's settings") << QStringList{} << false << "";
    QTest::newRow("--show-key") << QStringList{QStringLiteral("--show-key")} << false << "";
    QTest::newRow("--system") << QStringList{QStringLiteral("--system")} << true << "";
    QTest::newRow("--group users") << QStringList{QStringLiteral("--group"), QStringLiteral("users")} << false
                                   << "users";
}

// An old file under the program's public key, copied into a new file: the new one gets a
// key of its own, stored as init stores it, and is readable by its owner (and group) alone.
void DbCopyTest::newFileGetsAKeyAndModeOfItsOwn()
{
    QFETCH(QStringList, options);
    QFETCH(bool, system);
    QFETCH(QString, group);
    std::optional<gid_t> gid;
    if (!group.isEmpty()) {
        const struct group* found = getgrnam(group.toLocal8Bit().constData());
        if (!found)
            QSKIP("no such group here");
        gid = found->gr_gid;
    }
    const QString holder = system ? dbsettings::systemSettingsFile() : dbsettings::settingsFile();
    QFile::remove(dbsettings::settingsFile());
    QFile::remove(dbsettings::systemSettingsFile());
    const auto cleanUp = qScopeGuard([] {
        QFile::remove(dbsettings::settingsFile());
        QFile::remove(dbsettings::systemSettingsFile());
    });

    TempDatabase source(dbsettings::defaultPassword());
    fillSchool(source, 2, 3);
    const QString file = source.folder() + QStringLiteral("/new.dat");
    const Run run = runTool(source.folder(),
                            QStringList{QStringLiteral("copy"), QStringLiteral("--from"), source.path(),
                                        QStringLiteral("--to"), QStringLiteral("new.dat")}
                                + options,
                            {{QStringLiteral("PEDASSESS_DB_PASSWORD"), QString()}});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    const QString key = QSettings(holder, QSettings::IniFormat).value(QStringLiteral("database/password")).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(key).hasMatch(), qPrintable(key));
    QVERIFY_THROWS_EXCEPTION(DbError, SqliteConnection::open(file, dbsettings::defaultPassword()));
    QCOMPARE(everyRow(*SqliteConnection::open(file, key)), everyRow(source.connection()));
    QCOMPARE(run.out.contains(key), options.contains(QStringLiteral("--show-key")));
    QVERIFY(!run.err.contains(key));

    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
    QCOMPARE(unsigned(info.st_mode & 07777), gid ? 0660u : 0600u);
    if (gid)
        QCOMPARE(info.st_gid, *gid);
    QCOMPARE(QDir(source.folder()).entryList(QDir::Files),
             QStringList({QStringLiteral("baza.dat"), QStringLiteral("new.dat")}));
}

// A copy into a new file that fails halfway leaves no file, whole or part.
void DbCopyTest::failedCopyLeavesNoFile()
{
    TempDatabase source;
    fillSchool(source, 2, 3);
    // Saved ticks of a file made by hand, without the page: the last table fails to copy.
    source.connection().execute(QStringLiteral("drop table chernovik"), {});
    source.connection().execute(QStringLiteral("create table chernovik (id_user integer, razdel text, punkt integer, "
                                               "nomer integer, dat datetime)"),
                                {});
    const Run run = runTool(source.folder(), {QStringLiteral("copy"), QStringLiteral("--from"), source.path(),
                                              QStringLiteral("--to"), QStringLiteral("new.dat")});
    QVERIFY(run.exitCode > 0);
    QVERIFY2(run.err.contains(QStringLiteral("stranica")), qPrintable(run.err));
    QCOMPARE(QDir(source.folder()).entryList(QDir::Files), QStringList{QStringLiteral("baza.dat")});
}

void DbCopyTest::upgradesAServer_data()
{
    QTest::addColumn<QString>("namedBy"); // --url, the variable, or the settings file
    QTest::newRow("--url") << "--url";
    QTest::newRow("PEDASSESS_DATABASE_URL") << "PEDASSESS_DATABASE_URL";
    QTest::newRow("database/url") << "database/url";
}

// A server's database of an earlier version gets the answers, the saved ticks and the index;
// its rows stay as they were; a second run finds them and changes nothing.
void DbCopyTest::upgradesAServer()
{
    QFETCH(QString, namedBy);
    TempDatabase db(Connection::Engine::Postgres);
    Connection& c = db.connection();
    for (const QString& table : {QStringLiteral("chernovik"), QStringLiteral("otvety")})
        c.execute(QStringLiteral("drop table ") + table, {});
    c.execute(QStringLiteral("drop index if exists rez_id_user_dat"), {});
    const qint64 user = db.addUser(QStringLiteral("Смирнова Елена"), QStringLiteral("x"));
    db.addResult(user, QStringLiteral("2025-09-01 10:00:00"), {50, 60, 70});
    const auto usersAndResults = [&] {
        return QList<QVariantList>{c.fetch(sql::everyUser, {}).row(0), c.fetch(sql::everyResult, {}).row(0)};
    };
    const QList<QVariantList> rows = usersAndResults();

    QTemporaryDir folder; // no file here: acting on one would fail
    QStringList args{QStringLiteral("upgrade")};
    Variables variables{{QStringLiteral("PEDASSESS_DB_PASSWORD"), TempDatabase::kPassword}};
    const QString settings = dbsettings::settingsFile();
    const auto cleanUp = qScopeGuard([&] { QFile::remove(settings); });
    if (namedBy == QLatin1String("--url"))
        args << QStringLiteral("--url") << db.url();
    else if (namedBy == QLatin1String("PEDASSESS_DATABASE_URL"))
        variables.insert(namedBy, db.url());
    else
        QSettings(settings, QSettings::IniFormat).setValue(namedBy, db.url());

    for (int run = 0; run < 2; ++run) {
        const Run upgrade = runTool(folder.path(), args, variables);
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err + upgrade.out));
        QVERIFY2(upgrade.out.contains(run == 0 ? QStringLiteral("добавлена таблица ответов (otvety)")
                                               : QStringLiteral("таблица ответов уже есть")),
                 qPrintable(upgrade.out));
        QVERIFY2(upgrade.out.contains(run == 0 ? QStringLiteral("Добавлена таблица незавершённых анкет (chernovik)")
                                               : QStringLiteral("Таблица незавершённых анкет (chernovik) уже есть")),
                 qPrintable(upgrade.out));
        QVERIFY(!upgrade.out.contains(QStringLiteral("перестроена")));
        QVERIFY(answers::tableExists(c) && drafts::tableExists(c) && hasResultsByUserIndex(c));
        QCOMPARE(usersAndResults(), rows);
        QVERIFY(QDir(folder.path()).isEmpty());
    }
    drafts::save(c, user, {{QStringLiteral("s2"), 1, 1}}, QStringLiteral("s2"));
    QCOMPARE(drafts::load(c, user)->places.size(), size_t(1));
}

void DbCopyTest::upgradeGivesNamesTheRussianOrder_data()
{
    addEngineRows();
}

// A users table made by hand, without the program's collation, lists names in the order of
// their codes; upgrade rebuilds it with the collation, every user keeping its id and every
// column, and says so; a second run leaves it. Ids of removed users are not given again.
void DbCopyTest::upgradeGivesNamesTheRussianOrder()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    Connection& c = db.connection();
    c.execute(QStringLiteral("drop table users"), {});
    if (engine == Connection::Engine::Postgres)
        c.execute(QStringLiteral("create table users (id integer generated by default as identity primary key, "
                                 "fio text collate \"C\", id_dolg integer, pass text, id_rol integer, tabel text)"),
                  {});
    else
        c.execute(QStringLiteral("create table users (id integer primary key autoincrement, fio text, "
                                 "id_dolg integer, pass text, id_rol integer, tabel text)"),
                  {});
    c.execute(QStringLiteral("create index users_tabel on users (tabel)"), {});
    const QString addWithId = QStringLiteral("insert into users (id, fio, id_dolg, pass, id_rol, tabel) "
                                             "values (:p1, :p2, 1, :p3, 1, :p4)");
    const QStringList names{QStringLiteral("Ёлкина Вера"), QStringLiteral("Абрамов Пётр"), QStringLiteral("Жуков Иван"),
                            QStringLiteral("Удалённый")};
    for (int i = 0; i < names.size(); ++i)
        c.execute(addWithId, {{QStringLiteral("p1"), 3 * i + 2},
                              {QStringLiteral("p2"), names[i]},
                              {QStringLiteral("p3"), QStringLiteral("hash-%1").arg(i)},
                              {QStringLiteral("p4"), QStringLiteral("Т-%1").arg(i)}});
    c.execute(sql::deleteUser, params::user(11));
    const QString everyUser = QStringLiteral("select id, fio, id_dolg, pass, id_rol, tabel from users order by id");
    const auto namesInOrder = [&] {
        QStringList listed;
        const Snapshot s = c.fetch(sql::usersByName, {});
        for (int r = 0; r < s.rowCount; ++r)
            listed << s.value(r, 1).toString();
        return listed;
    };
    QCOMPARE(namesInOrder(), QStringList({names[0], names[1], names[2]})); // by the codes: Ё before А
    QVERIFY(!schema::namesInRussianOrder(c));
    const Snapshot before = c.fetch(everyUser, {});

    const QStringList args{QStringLiteral("upgrade"),
                           engine == Connection::Engine::Postgres ? QStringLiteral("--url") : QStringLiteral("--file"),
                           engine == Connection::Engine::Postgres ? db.url() : db.path()};
    for (int run = 0; run < 2; ++run) {
        const Run upgrade = runTool(db.folder(), args);
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err + upgrade.out));
        QCOMPARE(upgrade.out.contains(QStringLiteral("Таблица пользователей (users) перестроена: имена теперь "
                                                     "упорядочены по русскому алфавиту")),
                 run == 0);
        QCOMPARE(namesInOrder(), QStringList({names[1], names[0], names[2]}));
        QVERIFY(schema::namesInRussianOrder(c));
        const Snapshot after = c.fetch(everyUser, {});
        QCOMPARE(after.rowCount, before.rowCount);
        for (int r = 0; r < before.rowCount; ++r)
            QCOMPARE(after.row(r), before.row(r));
    }
    // The index on the table stays; a new user gets an id after the removed one's.
    const QString indexed = engine == Connection::Engine::Postgres
                                ? QStringLiteral("select count(*) from pg_indexes where indexname = 'users_tabel'")
                                : QStringLiteral("select count(*) from sqlite_master where name = 'users_tabel'");
    QCOMPARE(c.fetch(indexed, {}).value(0, 0).toInt(), 1);
    if (engine == Connection::Engine::Sqlite) {
        c.execute(sql::addUser, params::newUser(QStringLiteral("Новая"), QStringLiteral("x")));
        QCOMPARE(c.fetch(QStringLiteral("select max(id) from users"), {}).value(0, 0).toInt(), 12);
    }
}

void DbCopyTest::connectionLostInsideATransaction_data()
{
    QTest::addColumn<QString>("lostBefore");
    QTest::newRow("the second statement") << "statement";
    QTest::newRow("the commit") << "commit";
    // A caller that takes the failed statement's error and goes on with another one.
    QTest::newRow("a statement after the lost one") << "statement after";
}

// Another session ends ours between two statements of a transaction: the transaction fails as
// a lost connection, nothing of it is stored, and no new connection quietly goes on with the
// rest of it; the next statement after the transaction connects anew.
void DbCopyTest::connectionLostInsideATransaction()
{
    QFETCH(QString, lostBefore);
    TempDatabase db(Connection::Engine::Postgres);
    const std::unique_ptr<Connection> watcher = db.connect();
    const std::unique_ptr<PgConnection> ours = PgConnection::open(db.url());
    const qint64 pid = ours->fetch(QStringLiteral("select pg_backend_pid()"), {}).value(0, 0).toLongLong();
    const auto endOurSession = [&] {
        watcher->fetch(QStringLiteral("select pg_terminate_backend(:p1)"), {{QStringLiteral("p1"), pid}});
        QTRY_COMPARE_WITH_TIMEOUT(watcher
                                      ->fetch(QStringLiteral("select count(*) from pg_stat_activity where pid = :p1"),
                                              {{QStringLiteral("p1"), pid}})
                                      .value(0, 0)
                                      .toInt(),
                                  0, 10000);
    };
    const auto add = [&](const QString& name) {
        ours->execute(sql::addUser, params::newUser(name, QStringLiteral("x")));
    };

    std::optional<DbError::Cause> failed;
    try {
        ours->transaction([&] {
            add(QStringLiteral("Первая"));
            endOurSession();
            if (lostBefore == QLatin1String("commit"))
                return;
            if (lostBefore == QLatin1String("statement after")) {
                try {
                    add(QStringLiteral("Вторая"));
                } catch (const DbError&) {
                }
            }
            add(QStringLiteral("Третья"));
        });
    } catch (const DbError& e) {
        failed = e.cause();
    }
    QVERIFY2(failed, "the transaction seemed to succeed");
    QCOMPARE(*failed, DbError::Cause::ConnectionLost);
    QCOMPARE(countOf(*watcher, QStringLiteral("users")), 0);

    add(QStringLiteral("После"));
    QCOMPARE(countOf(*watcher, QStringLiteral("users")), 1);
}

PEDASSESS_TEST_MAIN(DbCopyTest)
#include "test_dbcopy.moc"
