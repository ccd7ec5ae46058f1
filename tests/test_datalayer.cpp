// The data layer against real database files: opening, snapshots, parameters, the
// client-side sort and filter, engine errors, two connections, stored passwords.

#include "data/Unit2.h"
#include "data/dberror.h"
#include "data/passwords.h"
#include "data/pgconnection.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "pgserver.h"
#include "testsupport.h"

#include <QFile>
#include <QtTest>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
QStringList column(const Query& q, const QString& name)
{
    QStringList values;
    for (int r = 0; r < q.recordCount(); ++r)
        values << displayText(q.value(r, name));
    return values;
}

// Listens on the loopback for one client and answers its request for TLS with "no", as a
// server without TLS does.
class NoTlsServer {
public:
    NoTlsServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                return;
            char request[8];
            if (::recv(client, request, sizeof request, MSG_WAITALL) == sizeof request)
                ::send(client, "N", 1, MSG_NOSIGNAL);
            while (::recv(client, request, sizeof request, 0) > 0) {
            }
            ::close(client);
        });
    }
    ~NoTlsServer()
    {
        ::shutdown(listener_, SHUT_RDWR); // ends a wait for a client that never came
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

QString errorOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}
} // namespace

class DataLayerTest : public QObject {
    Q_OBJECT
private slots:
    void openFailures_data();
    void openFailures();
    void serverOpenFailure(const QString& damage, const QString& expected);
    void plainFileWithEmptyPassword();
    void startupQueriesAndCurrentRow_data() { addEngineRows(); }
    void startupQueriesAndCurrentRow();
    void datesRead_data();
    void datesRead();
    void snapshotIsolationAndRequery_data() { addEngineRows(); }
    void snapshotIsolationAndRequery();
    void parameters_data() { addEngineRows(); }
    void parameters();
    void sortDescriptors_data() { addEngineRows(); }
    void sortDescriptors();
    void sortNeedsAnOpenQuery_data() { addEngineRows(); }
    void sortNeedsAnOpenQuery();
    void filter_data();
    void filter();
    void filterSurvivesRequeryAndSwitching_data() { addEngineRows(); }
    void filterSurvivesRequeryAndSwitching();
    void filterAppliedAtOnce_data() { addEngineRows(); }
    void filterAppliedAtOnce();
    void valuesOfEveryKind();
    void sortWithRepeatedNamesAndNulls_data() { addEngineRows(); }
    void sortWithRepeatedNamesAndNulls();
    void failedRequeryKeepsTheRows_data() { addEngineRows(); }
    void failedRequeryKeepsTheRows();
    void engineErrorsCarryTheEngineText();
    void lockIsWaitedForAndNothingIsLost_data() { addEngineRows(); }
    void lockIsWaitedForAndNothingIsLost();
    void openQueriesHoldNoLock_data() { addEngineRows(); }
    void openQueriesHoldNoLock();
    void transactions_data() { addEngineRows(); }
    void transactions();
    void answersWithTheirResult_data() { addEngineRows(); }
    void answersWithTheirResult();
    void programRowsTypedAlikeOnBothEngines();
    void serverValueTypes_data();
    void serverValueTypes();
    void serverParameterForm_data();
    void serverParameterForm();
    void addressWithoutPassword_data();
    void addressWithoutPassword();
    void passwordMatching_data();
    void passwordMatching();
};

void DataLayerTest::openFailures_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    const auto file = Connection::Engine::Sqlite;
    const QString key = TempDatabase::kPassword;
    QTest::newRow("SQLite: missing file") << file << "remove" << key << "не найден";
    QTest::newRow("SQLite: wrong password") << file << ""
                                            << "wrong"
                                            << "неверный пароль";
    QTest::newRow("SQLite: encrypted file, empty password") << file << ""
                                                            << ""
                                                            << "неверный пароль";
    QTest::newRow("SQLite: not a database") << file << "text" << key << "не база данных программы";
    QTest::newRow("SQLite: damaged header") << file << "garble" << key << "неверный пароль";
    QTest::newRow("SQLite: no table rez") << file << "droprez" << key << "нет таблицы «rez»";
    const auto server = Connection::Engine::Postgres;
    QTest::newRow("PostgreSQL: wrong password") << server << "password"
                                                << ""
                                                << "не принял имя пользователя или пароль";
    QTest::newRow("PostgreSQL: no password anywhere") << server << "nopassword"
                                                      << ""
                                                      << "не принял имя пользователя";
    QTest::newRow("PostgreSQL: unknown user") << server << "user"
                                              << ""
                                              << "не принял имя пользователя или пароль";
    QTest::newRow("PostgreSQL: no such database") << server << "database"
                                                  << ""
                                                  << "нет базы данных";
    QTest::newRow("PostgreSQL: no table rez") << server << "droprez"
                                              << ""
                                              << "нет таблицы «rez»";
    QTest::newRow("PostgreSQL: no tables") << server << "droptables"
                                           << ""
                                           << "нет таблиц программы";
    QTest::newRow("PostgreSQL: no server there") << server << "unreachable"
                                                 << ""
                                                 << "недоступен";
    QTest::newRow("PostgreSQL: TLS required, not offered") << server << "tls"
                                                           << ""
                                                           << "защищённое соединение (TLS)";
    QTest::newRow("PostgreSQL: malformed address") << server << "url"
                                                   << ""
                                                   << "записан с ошибкой";
}

void DataLayerTest::openFailures()
{
    QFETCH(Connection::Engine, engine);
    QFETCH(QString, damage);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    if (engine == Connection::Engine::Postgres)
        return serverOpenFailure(damage, expected);
    TempDatabase db;
    db.addUser(QStringLiteral("Иванова"), QStringLiteral("1"));
    if (damage == QLatin1String("droprez"))
        db.connection().execute(QStringLiteral("drop table rez"), {});
    QFile file(db.path());
    if (damage == QLatin1String("remove"))
        QVERIFY(file.remove());
    if (damage == QLatin1String("text")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("Это не база данных, а просто текст.\n");
        file.close();
    }
    if (damage == QLatin1String("garble")) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(64, '\x5a'));
        file.close();
    }
    const QByteArray before = QFile::exists(db.path()) ? [&] {
        QFile f(db.path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }() : QByteArray();

    const QString error = errorOf([&] { DataModule2 module(db.path(), password); });
    QVERIFY2(error.contains(expected), qPrintable(error));
    // Opening never creates or changes the file.
    if (damage == QLatin1String("remove")) {
        QVERIFY(!QFile::exists(db.path()));
    } else {
        QFile after(db.path());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }
}

// A server that cannot be used names the cause, shows the server's address without the
// password, and has the server's (or libpq's) own words beneath.
void DataLayerTest::serverOpenFailure(const QString& damage, const QString& expected)
{
    TempDatabase db(Connection::Engine::Postgres);
    PgServer& server = PgServer::shared();
    const QString secret = QStringLiteral("wrong-secret");
    QString url = db.url();
    QTemporaryDir nowhere;
    std::unique_ptr<NoTlsServer> noTls;
    if (damage == QLatin1String("password"))
        url = server.url(db.name(), QString::fromLatin1(PgServer::kUser), secret);
    if (damage == QLatin1String("nopassword"))
        url += QStringLiteral("&passfile=") + nowhere.filePath(QStringLiteral("none"));
    if (damage == QLatin1String("user"))
        url = server.url(db.name(), QStringLiteral("nobody"), secret);
    if (damage == QLatin1String("database"))
        url = server.url(QStringLiteral("no_such_database"));
    if (damage == QLatin1String("droprez"))
        db.connection().execute(QStringLiteral("drop table rez"), {});
    if (damage == QLatin1String("droptables"))
        db.connection().execute(QStringLiteral("drop table rez, users"), {});
    if (damage == QLatin1String("unreachable"))
        url = QStringLiteral("postgresql://pedassess:%1@/%2?host=%3").arg(secret, db.name(), nowhere.path());
    if (damage == QLatin1String("tls")) {
        noTls = std::make_unique<NoTlsServer>();
        url = QStringLiteral("postgresql://pedassess:%1@127.0.0.1:%2/%3?sslmode=require")
                  .arg(secret)
                  .arg(noTls->port())
                  .arg(db.name());
    }
    if (damage == QLatin1String("url"))
        url = QStringLiteral("postgresql://pedassess:%1@[::1/%2").arg(secret, db.name());

    DbError error(QString{});
    try {
        DataModule2 module{DatabaseLocation::ofServer(url)};
        QFAIL("the database opened");
    } catch (const DbError& e) {
        error = e;
    }
    const QString sentence = error.sentence(DbError::Phase::StartUp);
    QVERIFY2(sentence.contains(expected), qPrintable(error.text()));
    QVERIFY2(sentence.contains(QStringLiteral("запустите программу снова")), qPrintable(sentence));
    QVERIFY2(!error.text().contains(secret), qPrintable(error.text())); // never shown
    const bool table = damage.startsWith(QLatin1String("drop"));
    if (!table || damage == QLatin1String("droptables"))
        QVERIFY2(sentence.contains(PgConnection::withoutPassword(url)), qPrintable(sentence));
    if (!table)
        QVERIFY2(!error.engineText().isEmpty(), qPrintable(error.text()));
}

void DataLayerTest::plainFileWithEmptyPassword()
{
    TempDatabase db(QString{});
    db.addUser(QStringLiteral("Иванова"), QStringLiteral("1"));
    DataModule2 module(db.path(), QString{});
    QCOMPARE(module.ADOQuery1->recordCount(), 1);
    QVERIFY(!errorOf([&] { DataModule2 other(db.path(), QStringLiteral("a key")); }).isEmpty());
}

void DataLayerTest::startupQueriesAndCurrentRow()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    const qint64 b = db.addUser(QStringLiteral("Борисов"), QStringLiteral("b"));
    db.addUser(QStringLiteral("Алексеева"), QStringLiteral("a"));
    db.addResult(b, QStringLiteral("2026-03-05 14:07:31"), {10, 20, 30, 40, 50, 60, 70, 80, 90});
    DataModule2 module(db.location());

    Query& users = *module.ADOQuery1;
    QVERIFY(users.isOpen() && module.ADOQuery3->isOpen());
    // Everybody's results are read only when the statistics window opens.
    QVERIFY(!module.ADOQuery7->isOpen() && !module.ADOQuery8->isOpen());
    QCOMPARE(module.DataSource5->rowCount(), 0);
    QCOMPARE(column(users, QStringLiteral("fio")), QStringList({"Алексеева", "Борисов"}));
    QCOMPARE(users.currentRow(), 0);
    users.next();
    QCOMPARE(users.fieldText(QStringLiteral("fio")), QStringLiteral("Борисов"));
    users.next(); // at the last row it stays there
    QCOMPARE(users.fieldInt(QStringLiteral("id")), b);
    QVERIFY(users.locate(QStringLiteral("fio"), QStringLiteral("Алексеева")));
    QCOMPARE(users.currentRow(), 0);
    QVERIFY(!users.locate(QStringLiteral("id"), 999));
    QCOMPARE(users.currentRow(), 0);
    // Separate snapshots have separate current rows.
    QCOMPARE(module.ADOQuery3->currentRow(), 0);

    // The join lists the result with its user's name; dates read as dates.
    Query& all = *module.ADOQuery8;
    all.open();
    QCOMPARE(all.recordCount(), 1);
    QCOMPARE(all.fieldText(QStringLiteral("fio")), QStringLiteral("Борисов"));
    QCOMPARE(all.fieldText(QStringLiteral("dat")), QStringLiteral("05.03.2026 14:07:31"));
    QCOMPARE(module.DataSource5->data(module.DataSource5->index(0, all.fieldIndex(QStringLiteral("dat")))).toString(),
             QStringLiteral("05.03.2026 14:07:31"));

    // With no rows every column reads as empty.
    Query& own = *module.ADOQuery7;
    own.setParams(params::user(999));
    own.open();
    QCOMPARE(own.currentRow(), -1);
    QVERIFY(own.field(QStringLiteral("s1")).isNull());
    QCOMPARE(own.fieldText(QStringLiteral("s1")), QString());
    QCOMPARE(own.fieldInt(QStringLiteral("s1")), 0);
    own.next();
    QCOMPARE(own.currentRow(), -1);
}

void DataLayerTest::datesRead_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("read");
    const QDateTime march(QDate(2026, 3, 5), QTime(14, 7, 31));
    QTest::newRow("as the database writes it") << "2026-03-05 14:07:31" << QVariant(march);
    QTest::newRow("ISO with T") << "2026-03-05T14:07:31" << QVariant(march);
    QTest::newRow("a letter in the year") << "20x6-03-05 14:07:31" << QVariant(QStringLiteral("20x6-03-05 14:07:31"));
    QTest::newRow("no such day") << "2026-02-30 10:00:00" << QVariant(QStringLiteral("2026-02-30 10:00:00"));
}

// A date column's text becomes a date only when it is one; anything else stays text.
void DataLayerTest::datesRead()
{
    QFETCH(QString, stored);
    QFETCH(QVariant, read);
    TempDatabase db;
    db.connection().execute(QStringLiteral("create table days (d datetime)"), {});
    db.connection().execute(QStringLiteral("insert into days values (:d)"), {{"d", stored}});
    const QVariant value = db.connection().fetch(QStringLiteral("select d from days"), {}).value(0, 0);
    QCOMPARE(value.metaType(), read.metaType());
    QCOMPARE(value, read);
}

void DataLayerTest::snapshotIsolationAndRequery()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    db.addUser(QStringLiteral("Борисов"), QStringLiteral("b"));
    DataModule2 module(db.location());
    Query& users = *module.ADOQuery3;
    users.next();

    db.addUser(QStringLiteral("Алексеева"), QStringLiteral("a"));
    QCOMPARE(users.recordCount(), 1); // the snapshot does not change by itself
    users.requery();
    QCOMPARE(column(users, QStringLiteral("fio")), QStringList({"Алексеева", "Борисов"}));
    QCOMPARE(users.currentRow(), 0);
    QCOMPARE(module.ADOQuery1->recordCount(), 1); // the login list is another snapshot
    QCOMPARE(module.DataSource3->rowCount(), 2);
}

void DataLayerTest::parameters()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    const qint64 a = db.addUser(QStringLiteral("Алексеева"), QStringLiteral("a"));
    db.addResult(a, QStringLiteral("2026-01-10 09:00:00"), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    db.addResult(a, QStringLiteral("2026-01-10 11:30:00"), {9, 8, 7, 6, 5, 4, 3, 2, 1});
    DataModule2 module(db.location());

    // A name and password with quotes, semicolons and Cyrillic are stored as typed.
    const QString name = QStringLiteral("О'Нил; drop table users; --\"Ёжик\"");
    module.ADOQuery4->setParams(params::newUser(name, QStringLiteral(" x' or '1'='1 ")));
    module.ADOQuery4->execSQL();
    QCOMPARE(db.scalar(QStringLiteral("select pass from users where fio = :f"), {{"f", name}}).toString(),
             QStringLiteral(" x' or '1'='1 "));
    QCOMPARE(db.scalar(QStringLiteral("select id_rol from users where fio = :f"), {{"f", name}}).toInt(), 1);

    // Whole numbers, a text and null for the same parameter.
    Query& own = *module.ADOQuery7;
    own.setParamInt(QStringLiteral("p1"), a);
    own.open();
    QCOMPARE(column(own, QStringLiteral("dat")), QStringList({"10.01.2026 11:30:00", "10.01.2026 09:00:00"}));
    own.setParamText(QStringLiteral("p1"), QString::number(a));
    own.requery();
    QCOMPARE(own.recordCount(), 2);
    own.setParamNull(QStringLiteral("p1"));
    own.requery();
    QCOMPARE(own.recordCount(), 0);

    // A delete whose id is null deletes nothing.
    module.ADOQuery5->setParamNull(QStringLiteral("p1"));
    module.ADOQuery5->execSQL();
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from users")).toInt(), 2);

    // The result insert: the database dates the row itself.
    Query& store = *module.ADOQuery6;
    store.setParams(params::result(a, {20, 30, 40, 50, 60, 70, 80, 90, 100}));
    store.execSQL();
    own.setParams(params::user(a));
    own.requery();
    QCOMPARE(own.recordCount(), 3);
    QCOMPARE(own.fieldInt(QStringLiteral("s9")), 100);
    const QDateTime stored = own.field(QStringLiteral("dat")).toDateTime();
    QVERIFY(stored.isValid());
    QVERIFY(qAbs(stored.secsTo(QDateTime::currentDateTime())) < 60);
}

void DataLayerTest::sortDescriptors()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    const QList<QPair<QString, QString>> people{{"Жукова", "2026-02-01 10:00:00"},
                                                {"ёлкин", "2025-12-31 23:59:59"},
                                                {"Абрамов", "2026-02-01 09:00:00"},
                                                {"Ёлкина", "2026-01-15 08:00:00"},
                                                {"Евдокимов", "2026-10-02 08:00:00"}};
    const QList<int> s1{100, 9, 10, 80, 49};
    for (int i = 0; i < people.size(); ++i)
        db.addResult(db.addUser(people[i].first, "x"), people[i].second, {s1[i], 0, 0, 0, 0, 0, 0, 0, 0});
    DataModule2 module(db.location());
    Query& all = *module.ADOQuery8;
    all.open();
    QCOMPARE(all.sort(), QString());

    all.setSort(QStringLiteral("s1 ASC"));
    QCOMPARE(column(all, QStringLiteral("s1")), QStringList({"9", "10", "49", "80", "100"}));
    all.setSort(QStringLiteral("s1 DESC"));
    QCOMPARE(column(all, QStringLiteral("s1")), QStringList({"100", "80", "49", "10", "9"}));
    all.setSort(QStringLiteral("dat ASC"));
    QCOMPARE(column(all, QStringLiteral("fio")), QStringList({"ёлкин", "Ёлкина", "Абрамов", "Жукова", "Евдокимов"}));
    all.setSort(QStringLiteral("fio ASC"));
    QCOMPARE(column(all, QStringLiteral("fio")), QStringList({"Абрамов", "Евдокимов", "ёлкин", "Ёлкина", "Жукова"}));
    QCOMPARE(all.sort(), QStringLiteral("fio ASC"));

    // The current record stays current when the order changes.
    QVERIFY(all.locate(QStringLiteral("fio"), QStringLiteral("Жукова")));
    all.setSort(QStringLiteral("fio DESC"));
    QCOMPARE(all.fieldText(QStringLiteral("fio")), QStringLiteral("Жукова"));
    QCOMPARE(all.currentRow(), 0);

    for (const QString bad : {"s1", "s1 asc", "nope ASC", "s1  DESC"})
        QVERIFY2(!errorOf([&] { all.setSort(bad); }).isEmpty(), qPrintable(bad));
    QCOMPARE(all.sort(), QStringLiteral("fio DESC"));

    // Running the query again drops the descriptor and restores the statement's order.
    all.requery();
    QCOMPARE(all.sort(), QString());
    // The engine's own order of names is the Russian one too.
    QCOMPARE(column(all, QStringLiteral("fio")), QStringList({"Абрамов", "Евдокимов", "ёлкин", "Ёлкина", "Жукова"}));
    all.setSort(QString());
    QCOMPARE(all.recordCount(), 5);
}

void DataLayerTest::sortNeedsAnOpenQuery()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    DataModule2 module(db.location());
    QVERIFY(!errorOf([&] { module.ADOQuery7->setSort(QStringLiteral("dat ASC")); }).isEmpty());
}

void DataLayerTest::filter_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{"O'Brien Анна", "Иванов Иван", "Иванова 100%", "Пётр [зам]", "Смирнова_Ольга", "Щукин*"};
    const struct {
        const char* tag;
        QString text;
        QStringList expected;
    } cases[] = {
        {"empty", "", all},
        {"one blank", " ", {"O'Brien Анна", "Иванов Иван", "Иванова 100%", "Пётр [зам]"}},
        {"Cyrillic lower case", "иван", {"Иванов Иван", "Иванова 100%"}},
        {"Cyrillic upper case", "ИВАНОВА", {"Иванова 100%"}},
        {"ё and Ё", "ПЁТР", {"Пётр [зам]"}},
        {"apostrophe", "'", {"O'Brien Анна"}},
        {"percent", "%", {"Иванова 100%"}},
        {"underscore", "_", {"Смирнова_Ольга"}},
        {"star", "*", {"Щукин*"}},
        {"brackets", "[зам]", {"Пётр [зам]"}},
        {"open bracket", "[", {"Пётр [зам]"}},
        {"close bracket", "]", {"Пётр [зам]"}},
        {"closing quote and paren", "%') or ('%", {}},
        {"no match", "Сидоров", {}},
    };
    for (const Connection::Engine engine : allEngines())
        for (const auto& c : cases)
            QTest::addRow("%s: %s", qPrintable(engineName(engine)), c.tag) << engine << c.text << c.expected;
}

void DataLayerTest::filter()
{
    QFETCH(Connection::Engine, engine);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    TempDatabase db(engine);
    for (const QString name : {"Щукин*", "Иванова 100%", "O'Brien Анна", "Иванов Иван", "Смирнова_Ольга", "Пётр [зам]"})
        db.addResult(db.addUser(name, "x"), QStringLiteral("2026-01-01 10:00:00"), {});
    DataModule2 module(db.location());
    Query& all = *module.ADOQuery8;
    all.open();
    // The expression as the statistics window builds it.
    const QString expression =
        text.isEmpty() ? QString() : QStringLiteral("[fio] like ('%") + text + QStringLiteral("%')");
    all.setFiltered(false);
    all.setFilter(expression);
    all.setFiltered(true);
    QStringList names = column(all, QStringLiteral("fio"));
    names.sort();
    QStringList want = expected;
    want.sort();
    QCOMPARE(names, want);
    QCOMPARE(all.currentRow(), expected.isEmpty() ? -1 : 0);
    QCOMPARE(module.DataSource5->rowCount(), expected.size());
}

void DataLayerTest::filterSurvivesRequeryAndSwitching()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    for (const QString name : {"Иванов", "Петров", "Иваненко"})
        db.addResult(db.addUser(name, "x"), QStringLiteral("2026-01-01 10:00:00"), {});
    DataModule2 module(db.location());
    Query& all = *module.ADOQuery8;
    all.open();
    all.setFilter(QStringLiteral("[fio] like ('%Иван%')"));
    QCOMPARE(all.recordCount(), 3); // filtering is still off
    all.setFiltered(true);
    QCOMPARE(all.recordCount(), 2);
    // Growing and shrinking text.
    all.setFilter(QStringLiteral("[fio] like ('%Иванов%')"));
    QCOMPARE(all.recordCount(), 1);
    all.setFilter(QStringLiteral("[fio] like ('%Иван%')"));
    QCOMPARE(all.recordCount(), 2);
    db.addResult(db.addUser(QStringLiteral("Иванкова"), "x"), QStringLiteral("2026-01-02 10:00:00"), {});
    all.requery();
    QCOMPARE(all.recordCount(), 3);
    all.setFilter(QString());
    QCOMPARE(all.recordCount(), 4);
    QVERIFY(!errorOf([&] { all.setFilter(QStringLiteral("fio = 'x'")); }).isEmpty());
}

void DataLayerTest::filterAppliedAtOnce()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    for (const QString name : {"Иванов Иван", "Петрова Анна", "иВанова Ирина", "Сидоров"})
        db.addResult(db.addUser(name, "x"), "2026-01-01 10:00:00", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    DataModule2 module(db.location());
    Query& all = *module.ADOQuery8;
    all.open();
    all.setSort(QStringLiteral("fio DESC"));
    all.setCurrentRow(2);
    QSignalSpy changes(&all, &Query::rowsChanged);
    all.applyFilter(QStringLiteral("[fio] like ('%ИВАН%')"));
    QCOMPARE(changes.count(), 1); // one change of the visible rows, not one per step
    QVERIFY(all.filtered());
    QCOMPARE(all.filter(), QStringLiteral("[fio] like ('%ИВАН%')"));
    QCOMPARE(column(all, QStringLiteral("fio")), QStringList({"иВанова Ирина", "Иванов Иван"})); // still sorted
    QCOMPARE(all.currentRow(), 0);

    all.applyFilter(QStringLiteral("[fio] like ('%ИВАН%')"), false);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(all.recordCount(), 4);
    QVERIFY(!errorOf([&] { all.applyFilter(QStringLiteral("fio = 'x'")); }).isEmpty());
    QCOMPARE(changes.count(), 2);
    QCOMPARE(all.filter(), QStringLiteral("[fio] like ('%ИВАН%')"));
}

// Each kind of value reads back as it was stored, also when the kinds share a column.
void DataLayerTest::valuesOfEveryKind()
{
    TempDatabase db;
    db.connection().execute(QStringLiteral("create table mixed (n integer, v, d datetime)"), {});
    db.connection().execute(QStringLiteral("insert into mixed values (1, 7, '2026-03-05 14:07:31'), "
                                           "(2, 2.5, '2026-03-05T14:07:31.250'), (3, 'слово', 'вчера'), "
                                           "(4, null, null), (5, x'00ff', 20260305), (6, 'слово', '')"),
                            {});
    const Snapshot s = db.connection().fetch(QStringLiteral("select v, d from mixed order by n"), {});
    QCOMPARE(s.rowCount, 6);
    QCOMPARE(s.value(0, 0), QVariant::fromValue<qlonglong>(7));
    QCOMPARE(s.value(0, 0).metaType(), QMetaType::fromType<qlonglong>());
    QCOMPARE(s.value(1, 0), QVariant(2.5));
    QCOMPARE(s.value(2, 0), QVariant(QStringLiteral("слово")));
    QVERIFY(s.value(3, 0).isNull());
    QCOMPARE(s.value(4, 0), QVariant(QByteArray("\x00\xff", 2)));
    QCOMPARE(s.value(5, 0), QVariant(QStringLiteral("слово")));
    QCOMPARE(s.value(0, 1), QVariant(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 31))));
    QCOMPARE(s.value(1, 1), QVariant(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 31, 250))));
    QCOMPARE(s.value(2, 1), QVariant(QStringLiteral("вчера")));
    QVERIFY(s.value(3, 1).isNull());
    QCOMPARE(s.value(4, 1), QVariant::fromValue<qlonglong>(20260305));
    QCOMPARE(s.value(5, 1), QVariant(QString()));
    QCOMPARE(displayText(s.value(0, 1)), QStringLiteral("05.03.2026 14:07:31"));
    QCOMPARE(s.row(2), QVariantList({QStringLiteral("слово"), QStringLiteral("вчера")}));
    QVERIFY(s.value(6, 0).isNull());
    QVERIFY(s.value(0, 2).isNull());
}

void DataLayerTest::sortWithRepeatedNamesAndNulls()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    db.connection().execute(engine == Connection::Engine::Postgres
                                ? QStringLiteral("create table people (fio text, dat timestamp, s float8)")
                                : QStringLiteral("create table people (fio text, dat datetime, s real)"),
                            {});
    db.connection().execute(QStringLiteral("insert into people values ('Жукова', '2026-02-01 10:00:00', 2.5), "
                                           "('ёж', null, null), ('Дьяков', '2026-02-01 09:59:59', 10), "
                                           "(null, '2025-12-31 23:59:59', -1), ('Жукова', '2027-01-01 00:00:00', 3), "
                                           "('Ёж', '2026-02-01 10:00:01', 2), ('Abel', '2024-01-01 00:00:00', 1000)"),
                            {});
    Query people(db.connection(), QStringLiteral("select fio, dat, s from people"));
    people.open();
    people.setSort(QStringLiteral("fio ASC"));
    QCOMPARE(column(people, QStringLiteral("fio")),
             QStringList({"", "Дьяков", "ёж", "Ёж", "Жукова", "Жукова", "Abel"})); // null first, Cyrillic first
    QCOMPARE(column(people, QStringLiteral("dat")).mid(4, 2),
             QStringList({"01.02.2026 10:00:00", "01.01.2027 00:00:00"})); // equal names keep their order
    people.setSort(QStringLiteral("dat DESC"));
    QCOMPARE(column(people, QStringLiteral("fio")),
             QStringList({"Жукова", "Ёж", "Жукова", "Дьяков", "", "Abel", "ёж"}));
    people.setSort(QStringLiteral("s ASC"));
    QCOMPARE(column(people, QStringLiteral("s")), QStringList({"", "-1", "2", "2.5", "3", "10", "1000"}));
}

// A requery that fails (the table dropped by another program) keeps the rows and the current row.
void DataLayerTest::failedRequeryKeepsTheRows()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    for (const QString name : {"Иванов", "Петров", "Сидоров"})
        db.addResult(db.addUser(name, "x"), "2026-01-01 10:00:00", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    DataModule2 module(db.location());
    Query& all = *module.ADOQuery8;
    all.requery();
    all.setCurrentRow(1);
    QSignalSpy changes(&all, &Query::aboutToChangeRows);
    QSignalSpy moves(&all, &Query::currentRowChanged);
    db.connect()->execute(QStringLiteral("drop table rez"), {});
    QVERIFY(errorOf([&] { all.requery(); }).contains(QStringLiteral("rez")));
    QCOMPARE(column(all, QStringLiteral("fio")), QStringList({"Иванов", "Петров", "Сидоров"}));
    QCOMPARE(all.currentRow(), 1);
    QCOMPARE(all.fieldText(QStringLiteral("fio")), QStringLiteral("Петров"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(moves.count(), 0);
}

void DataLayerTest::engineErrorsCarryTheEngineText()
{
    TempDatabase db;
    db.connection().execute(QStringLiteral("drop table rez"), {});
    db.connection().execute(QStringLiteral("create table rez (id_user integer, dat datetime default "
                                           "(datetime('now','localtime')), s1 integer check (s1 < 0), s2, s3, s4, "
                                           "s5, s6, s7, s8, s9)"),
                            {});
    DataModule2 module(db.location());
    module.ADOQuery8->open();
    Query& store = *module.ADOQuery6;
    store.setParams(params::result(1, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
    QVERIFY(errorOf([&] { store.execSQL(); }).contains(QStringLiteral("CHECK constraint failed")));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from rez")).toInt(), 0);

    db.connection().execute(QStringLiteral("drop table rez"), {});
    QVERIFY(errorOf([&] { module.ADOQuery8->requery(); }).contains(QStringLiteral("no such table: rez")));
    QVERIFY(module.ADOQuery8->isOpen()); // the old snapshot is kept
}

void DataLayerTest::lockIsWaitedForAndNothingIsLost()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    const qint64 a = db.addUser(QStringLiteral("Алексеева"), QStringLiteral("a"));
    DataModule2 module(db.location());
    module.ADOQuery7->setParams(params::user(a));
    module.ADOQuery7->open();

    // Another program writes a result in a transaction that stays open for a moment: SQLite
    // holds the file's write lock meanwhile, the server only the new row.
    std::atomic<bool> locked{false};
    std::thread other([&] {
        auto writer = db.connect();
        writer->transaction([&] {
            writer->execute(QStringLiteral("insert into rez (id_user,s1) values (:u, 11)"), {{"u", a}});
            locked = true;
            std::this_thread::sleep_for(400ms);
        });
    });
    while (!locked)
        std::this_thread::sleep_for(5ms);
    Query& store = *module.ADOQuery6;
    store.setParams(params::result(a, {22, 22, 22, 22, 22, 22, 22, 22, 22}));
    store.execSQL(); // waits for the lock (SQLite) instead of failing
    other.join();

    QCOMPARE(module.ADOQuery7->recordCount(), 0); // still the old snapshot
    module.ADOQuery7->requery();
    QCOMPARE(column(*module.ADOQuery7, QStringLiteral("s1")).size(), 2);
    QVERIFY(column(*module.ADOQuery7, QStringLiteral("s1")).contains(QStringLiteral("11")));
    QVERIFY(column(*module.ADOQuery7, QStringLiteral("s1")).contains(QStringLiteral("22")));
}

// A window that sits open on its rows holds nothing in the database: another program may even
// take both tables for itself at once.
void DataLayerTest::openQueriesHoldNoLock()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    const qint64 a = db.addUser(QStringLiteral("Алексеева"), QStringLiteral("a"));
    for (int i = 0; i < 3; ++i)
        db.addResult(a, QStringLiteral("2026-01-10 09:00:0%1").arg(i), {i});
    DataModule2 module(db.location());
    module.ADOQuery7->setParams(params::user(a));
    module.ADOQuery7->open();
    module.ADOQuery8->open();
    QCOMPARE(module.ADOQuery8->recordCount(), 3);

    auto other = db.connect();
    const QString taken = errorOf([&] {
        other->transaction([&] {
            if (engine == Connection::Engine::Postgres)
                other->execute(QStringLiteral("lock table users, rez in access exclusive mode nowait"), {});
            else
                other->execute(QStringLiteral("delete from rez where id < 0"), {}); // the file's write lock
            other->execute(QStringLiteral("insert into rez (id_user, s1) values (:u, 9)"), {{"u", a}});
        });
    });
    QVERIFY2(taken.isEmpty(), qPrintable(taken));
    module.ADOQuery8->requery();
    QCOMPARE(module.ADOQuery8->recordCount(), 4);
}

// A transaction keeps all of its work or none of it; one begun inside another joins it.
// A result and the places of its ticked statements are stored together, read back, and the
// result before it is found by date, on each engine.
void DataLayerTest::answersWithTheirResult()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    Connection& c = db.connection();
    QVERIFY(answers::tableExists(c));
    const qint64 user = db.addUser(QStringLiteral("Алексеева Анна"), "a");
    db.addResult(user, QStringLiteral("2026-01-10 09:00:00"), {10, 20, 30, 40, 50, 60, 70, 80, 90});
    const std::vector<AnswerPlace> places{{"s1", 1, 2}, {"s1", 3, 1}, {"s9", 12, 4}};
    const qint64 id = answers::storeWithResult(c, user, {1, 2, 3, 4, 5, 6, 7, 8, 9}, places);
    QCOMPARE(*answers::of(c, id), places);

    Query own(c, sql::ownResults);
    own.setParams(params::user(user));
    own.open();
    QCOMPARE(own.recordCount(), 2);
    const std::optional<StoredResult> before = previousResult(c, storedResultAt(own, 0));
    QVERIFY(before);
    QCOMPARE(before->date, QDateTime(QDate(2026, 1, 10), QTime(9, 0)));
    QCOMPARE(before->percentages[8], 90);
    QVERIFY(!previousResult(c, *before));
}

void DataLayerTest::transactions()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    Connection& c = db.connection();
    const auto count = [&] { return db.scalar(QStringLiteral("select count(*) from users")).toInt(); };
    c.transaction([&] {
        db.addUser(QStringLiteral("Первая"), "1");
        c.transaction([&] { db.addUser(QStringLiteral("Вторая"), "2"); });
    });
    QCOMPARE(count(), 2);

    const QString error = errorOf([&] {
        c.transaction([&] {
            db.addUser(QStringLiteral("Третья"), "3");
            c.transaction([&] { db.addUser(QStringLiteral("Четвёртая"), "4"); });
            c.execute(QStringLiteral("insert into no_such_table values (1)"), {});
        });
    });
    QVERIFY2(error.contains(QStringLiteral("no_such_table")), qPrintable(error));
    QCOMPARE(count(), 2);
    // The connection is usable afterwards, outside any transaction.
    db.addUser(QStringLiteral("Пятая"), "5");
    QCOMPARE(db.connect()->fetch(QStringLiteral("select count(*) from users"), {}).value(0, 0).toInt(), 3);
    // Another error than the database's leaves nothing behind either.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.transaction([&] {
        db.addUser(QStringLiteral("Шестая"), "6");
        throw std::runtime_error("stop");
    }));
    QCOMPARE(count(), 3);
}

// The program's rows come out of both engines as the same kinds of values, so that every
// window behaves alike: whole numbers, dates of the packed kind, texts, nulls.
void DataLayerTest::programRowsTypedAlikeOnBothEngines()
{
    QList<QVariantList> rows[2];
    QStringList names[2];
    for (const Connection::Engine engine : allEngines()) {
        TempDatabase db(engine);
        const qint64 a = db.addUser(QStringLiteral("Ёлкина"), QVariant(), QVariant());
        db.addResult(a, QStringLiteral("2026-03-05 14:07:31"), {101, 0, 50, 102, 79, 80, 49, 1, 100});
        db.addResult(db.addUser(QStringLiteral("Абрамов"), "x", 2), QStringLiteral("2025-12-31 23:59:59"), {});
        DataModule2 module(db.location());
        module.ADOQuery8->open();
        const int e = engine == Connection::Engine::Postgres;
        names[e] = module.ADOQuery8->fieldNames();
        for (int r = 0; r < module.ADOQuery8->recordCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < names[e].size(); ++c)
                row << module.ADOQuery8->value(r, c);
            rows[e] << row;
        }
    }
    QCOMPARE(names[1], names[0]);
    QCOMPARE(rows[1].size(), 2);
    for (int r = 0; r < rows[0].size(); ++r) {
        for (int c = 0; c < names[0].size(); ++c) {
            const QVariant sqlite = rows[0][r][c], server = rows[1][r][c];
            QVERIFY2(sqlite.metaType() == server.metaType(),
                     qPrintable(QStringLiteral("%1: %2 / %3").arg(names[0][c], sqlite.typeName(), server.typeName())));
            if (names[0][c] != QLatin1String("id"))
                QCOMPARE(server, sqlite);
        }
    }
    QCOMPARE(displayText(rows[1][0][names[1].indexOf(QStringLiteral("dat"))]), QStringLiteral("31.12.2025 23:59:59"));
}

void DataLayerTest::serverValueTypes_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("read");
    const QDateTime march(QDate(2026, 3, 5), QTime(14, 7, 31));
    const auto whole = [](qlonglong n) { return QVariant::fromValue<qlonglong>(n); };
    QTest::newRow("integer") << "7::integer" << whole(7);
    QTest::newRow("smallint") << "-7::smallint" << whole(-7);
    QTest::newRow("bigint") << "9007199254740993::bigint" << whole(9007199254740993LL);
    QTest::newRow("count") << "count(*) from generate_series(1, 3)" << whole(3);
    QTest::newRow("sum of integers (numeric)") << "sum(x) from (values (40::bigint), (2)) v(x)" << whole(42);
    QTest::newRow("numeric fraction") << "2.5::numeric" << QVariant(2.5);
    QTest::newRow("double") << "2.5::float8" << QVariant(2.5);
    QTest::newRow("infinity") << "'Infinity'::float8" << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("text") << "'слово'::text" << QVariant(QStringLiteral("слово"));
    QTest::newRow("empty text") << "''::varchar" << QVariant(QString(""));
    QTest::newRow("timestamp(0)") << "'2026-03-05 14:07:31'::timestamp(0)" << QVariant(march);
    QTest::newRow("timestamp with a fraction")
        << "'2026-03-05 14:07:31.25'::timestamp" << QVariant(march.addMSecs(250));
    QTest::newRow("timestamp with a zone") << "'2026-03-05 14:07:31'::timestamp::timestamptz" << QVariant(march);
    QTest::newRow("date") << "'2026-03-05'::date" << QVariant(march.date().startOfDay());
    QTest::newRow("infinite timestamp") << "'infinity'::timestamp" << QVariant(QStringLiteral("infinity"));
    QTest::newRow("boolean") << "true" << whole(1);
    QTest::newRow("bytes") << "'\\x00ff'::bytea" << QVariant(QByteArray("\x00\xff", 2));
    QTest::newRow("null") << "null::integer" << QVariant();
}

// Each type of the server reads as the kind of value SQLite gives for it.
void DataLayerTest::serverValueTypes()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, read);
    TempDatabase db(Connection::Engine::Postgres);
    const QVariant value = db.connection().fetch(QStringLiteral("select ") + expression, {}).value(0, 0);
    QCOMPARE(value.metaType(), read.metaType());
    QCOMPARE(value, read);
    // Bound back as a parameter of that type, it reads the same.
    if (read.isNull() || expression.contains(QLatin1String(" from ")))
        return;
    const QString type =
        db.connection().fetch(QStringLiteral("select pg_typeof(%1)::text").arg(expression), {}).value(0, 0).toString();
    const QVariant again = db.connection().fetch(QStringLiteral("select (:v)::") + type, {{"v", value}}).value(0, 0);
    QCOMPARE(again, read);
}

void DataLayerTest::serverParameterForm_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("positional");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("in order") << "insert into users (fio,id_dolg,pass,id_rol) VALUES (:p1,1,:p2,1)"
                              << "insert into users (fio,id_dolg,pass,id_rol) VALUES ($1,1,$2,1)"
                              << QStringList{"p1", "p2"};
    QTest::newRow("numbered by first use") << "update users set pass=:p2 where id=:p1"
                                           << "update users set pass=$1 where id=$2" << QStringList{"p2", "p1"};
    QTest::newRow("used twice") << "select :a, :b, :a"
                                << "select $1, $2, $1" << QStringList{"a", "b"};
    QTest::newRow("p1 and p10") << "values (:p1,:p10)"
                                << "values ($1,$2)" << QStringList{"p1", "p10"};
    QTest::newRow("casts") << "select :v::text, x::int"
                           << "select $1::text, x::int" << QStringList{"v"};
    QTest::newRow("quoted text") << "select ':p1', 'it''s :p2', :p3"
                                 << "select ':p1', 'it''s :p2', $1" << QStringList{"p3"};
    QTest::newRow("quoted name") << "select \"a:b\" from t where x = :x"
                                 << "select \"a:b\" from t where x = $1" << QStringList{"x"};
    QTest::newRow("Cyrillic text") << "select 'Ёж:' || :имя"
                                   << "select 'Ёж:' || $1" << QStringList{"имя"};
    QTest::newRow("none") << "select * from users order by fio"
                          << "select * from users order by fio" << QStringList{};
}

void DataLayerTest::serverParameterForm()
{
    QFETCH(QString, named);
    QFETCH(QString, positional);
    QFETCH(QStringList, names);
    const PgConnection::Positional converted = PgConnection::positional(named);
    QCOMPARE(QString::fromUtf8(converted.sql), positional);
    QCOMPARE(converted.names, names);
}

void DataLayerTest::addressWithoutPassword_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << "postgresql://pedassess@school-server/pedassess?sslmode=require"
                          << "postgresql://pedassess@school-server/pedassess?sslmode=require";
    QTest::newRow("in the user part") << "postgresql://pedassess:s3cret@school-server:5433/pedassess"
                                      << "postgresql://pedassess@school-server:5433/pedassess";
    QTest::newRow("postgres:// and a parameter") << "postgres://school-server/pedassess?password=s3cret&sslmode=require"
                                                 << "postgres://school-server/pedassess?sslmode=require";
    QTest::newRow("last parameter") << "postgresql:///pedassess?host=/run/pg&password=s3cret"
                                    << "postgresql:///pedassess?host=/run/pg";
    QTest::newRow("only parameter") << "postgresql://u@h/d?password=s3cret"
                                    << "postgresql://u@h/d";
    QTest::newRow("key and value") << "host=school-server password=s3cret dbname=pedassess"
                                   << "host=school-server dbname=pedassess";
    QTest::newRow("quoted key and value") << "host=h password='s3 cret' dbname=d"
                                          << "host=h dbname=d";
}

void DataLayerTest::addressWithoutPassword()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(PgConnection::withoutPassword(url), shown);
}

void DataLayerTest::passwordMatching_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    const QString hash = passwords::hash(QStringLiteral("Пароль 1"));
    QTest::newRow("clear, equal") << QVariant("Пароль 1") << "Пароль 1" << true;
    QTest::newRow("clear, one letter's case") << QVariant("Пароль 1") << "пароль 1" << false;
    QTest::newRow("clear, trailing blank") << QVariant("Пароль 1") << "Пароль 1 " << false;
    QTest::newRow("clear, empty and empty") << QVariant(QString("")) << "" << true;
    QTest::newRow("null and empty") << QVariant() << "" << false;
    QTest::newRow("hash, equal") << QVariant(hash) << "Пароль 1" << true;
    QTest::newRow("hash, case") << QVariant(hash) << "пароль 1" << false;
    QTest::newRow("hash, trailing blank") << QVariant(hash) << "Пароль 1 " << false;
    QTest::newRow("hash typed as text") << QVariant(hash) << hash << false;
}

void DataLayerTest::passwordMatching()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(passwords::matches(stored, typed), matches);
}

QTEST_GUILESS_MAIN(DataLayerTest)
#include "test_datalayer.moc"
