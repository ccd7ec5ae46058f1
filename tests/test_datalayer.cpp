// The data layer against real database files: opening, snapshots, parameters, the
// client-side sort and filter, engine errors, two connections, stored passwords.

#include "data/Unit2.h"
#include "data/dberror.h"
#include "data/passwords.h"
#include "data/schema.h"
#include "data/statements.h"
#include "testsupport.h"

#include <QFile>
#include <QtTest>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {
QStringList column(const Query& q, const QString& name)
{
    QStringList values;
    for (int r = 0; r < q.recordCount(); ++r)
        values << displayText(q.value(r, name));
    return values;
}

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
    void plainFileWithEmptyPassword();
    void startupQueriesAndCurrentRow();
    void datesRead_data();
    void datesRead();
    void snapshotIsolationAndRequery();
    void parameters();
    void sortDescriptors();
    void sortNeedsAnOpenQuery();
    void filter_data();
    void filter();
    void filterSurvivesRequeryAndSwitching();
    void filterAppliedAtOnce();
    void valuesOfEveryKind();
    void sortWithRepeatedNamesAndNulls();
    void failedRequeryKeepsTheRows();
    void engineErrorsCarryTheEngineText();
    void lockIsWaitedForAndNothingIsLost();
    void passwordMatching_data();
    void passwordMatching();
};

void DataLayerTest::openFailures_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing file") << "remove" << TempDatabase::kPassword << "не найден";
    QTest::newRow("wrong password") << ""
                                    << "wrong"
                                    << "неверный пароль";
    QTest::newRow("encrypted file, empty password") << ""
                                                    << ""
                                                    << "неверный пароль";
    QTest::newRow("not a database") << "text" << TempDatabase::kPassword << "не база данных программы";
    QTest::newRow("damaged header") << "garble" << TempDatabase::kPassword << "неверный пароль";
    QTest::newRow("no table rez") << "droprez" << TempDatabase::kPassword << "нет таблицы «rez»";
}

void DataLayerTest::openFailures()
{
    QFETCH(QString, damage);
    QFETCH(QString, password);
    QFETCH(QString, expected);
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
    TempDatabase db;
    const qint64 b = db.addUser(QStringLiteral("Борисов"), QStringLiteral("b"));
    db.addUser(QStringLiteral("Алексеева"), QStringLiteral("a"));
    db.addResult(b, QStringLiteral("2026-03-05 14:07:31"), {10, 20, 30, 40, 50, 60, 70, 80, 90});
    DataModule2 module(db.path(), db.password());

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
    TempDatabase db;
    db.addUser(QStringLiteral("Борисов"), QStringLiteral("b"));
    DataModule2 module(db.path(), db.password());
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
    TempDatabase db;
    const qint64 a = db.addUser(QStringLiteral("Алексеева"), QStringLiteral("a"));
    db.addResult(a, QStringLiteral("2026-01-10 09:00:00"), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    db.addResult(a, QStringLiteral("2026-01-10 11:30:00"), {9, 8, 7, 6, 5, 4, 3, 2, 1});
    DataModule2 module(db.path(), db.password());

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
    TempDatabase db;
    const QList<QPair<QString, QString>> people{{"Жукова", "2026-02-01 10:00:00"},
                                                {"ёлкин", "2025-12-31 23:59:59"},
                                                {"Абрамов", "2026-02-01 09:00:00"},
                                                {"Ёлкина", "2026-01-15 08:00:00"},
                                                {"Евдокимов", "2026-10-02 08:00:00"}};
    const QList<int> s1{100, 9, 10, 80, 49};
    for (int i = 0; i < people.size(); ++i)
        db.addResult(db.addUser(people[i].first, "x"), people[i].second, {s1[i], 0, 0, 0, 0, 0, 0, 0, 0});
    DataModule2 module(db.path(), db.password());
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
    QCOMPARE(column(all, QStringLiteral("fio")).first(), QStringLiteral("Абрамов"));
    all.setSort(QString());
    QCOMPARE(all.recordCount(), 5);
}

void DataLayerTest::sortNeedsAnOpenQuery()
{
    TempDatabase db;
    DataModule2 module(db.path(), db.password());
    QVERIFY(!errorOf([&] { module.ADOQuery7->setSort(QStringLiteral("dat ASC")); }).isEmpty());
}

void DataLayerTest::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{"O'Brien Анна", "Иванов Иван", "Иванова 100%", "Пётр [зам]", "Смирнова_Ольга", "Щукин*"};
    QTest::newRow("empty") << "" << all;
    QTest::newRow("one blank") << " " << QStringList{"O'Brien Анна", "Иванов Иван", "Иванова 100%", "Пётр [зам]"};
    QTest::newRow("Cyrillic lower case") << "иван" << QStringList{"Иванов Иван", "Иванова 100%"};
    QTest::newRow("Cyrillic upper case") << "ИВАНОВА" << QStringList{"Иванова 100%"};
    QTest::newRow("ё and Ё") << "ПЁТР" << QStringList{"Пётр [зам]"};
    QTest::newRow("apostrophe") << "'" << QStringList{"O'Brien Анна"};
    QTest::newRow("percent") << "%" << QStringList{"Иванова 100%"};
    QTest::newRow("underscore") << "_" << QStringList{"Смирнова_Ольга"};
    QTest::newRow("star") << "*" << QStringList{"Щукин*"};
    QTest::newRow("brackets") << "[зам]" << QStringList{"Пётр [зам]"};
    QTest::newRow("open bracket") << "[" << QStringList{"Пётр [зам]"};
    QTest::newRow("close bracket") << "]" << QStringList{"Пётр [зам]"};
    QTest::newRow("closing quote and paren") << "%') or ('%" << QStringList{};
    QTest::newRow("no match") << "Сидоров" << QStringList{};
}

void DataLayerTest::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    TempDatabase db;
    for (const QString name : {"Щукин*", "Иванова 100%", "O'Brien Анна", "Иванов Иван", "Смирнова_Ольга", "Пётр [зам]"})
        db.addResult(db.addUser(name, "x"), QStringLiteral("2026-01-01 10:00:00"), {});
    DataModule2 module(db.path(), db.password());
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
    TempDatabase db;
    for (const QString name : {"Иванов", "Петров", "Иваненко"})
        db.addResult(db.addUser(name, "x"), QStringLiteral("2026-01-01 10:00:00"), {});
    DataModule2 module(db.path(), db.password());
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
    TempDatabase db;
    for (const QString name : {"Иванов Иван", "Петрова Анна", "иВанова Ирина", "Сидоров"})
        db.addResult(db.addUser(name, "x"), "2026-01-01 10:00:00", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    DataModule2 module(db.path(), db.password());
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
    TempDatabase db;
    db.connection().execute(QStringLiteral("create table people (fio text, dat datetime, s real)"), {});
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
    TempDatabase db;
    for (const QString name : {"Иванов", "Петров", "Сидоров"})
        db.addResult(db.addUser(name, "x"), "2026-01-01 10:00:00", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    DataModule2 module(db.path(), db.password());
    Query& all = *module.ADOQuery8;
    all.requery();
    all.setCurrentRow(1);
    QSignalSpy changes(&all, &Query::aboutToChangeRows);
    QSignalSpy moves(&all, &Query::currentRowChanged);
    SqliteConnection::open(db.path(), db.password())->execute(QStringLiteral("drop table rez"), {});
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
    DataModule2 module(db.path(), db.password());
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
    TempDatabase db;
    const qint64 a = db.addUser(QStringLiteral("Алексеева"), QStringLiteral("a"));
    DataModule2 module(db.path(), db.password());
    module.ADOQuery7->setParams(params::user(a));
    module.ADOQuery7->open();

    // Another program holds a write lock for a moment and writes a result meanwhile.
    std::atomic<bool> locked{false};
    std::thread other([&] {
        auto writer = SqliteConnection::open(db.path(), db.password());
        writer->execute(QStringLiteral("begin immediate"), {});
        writer->execute(QStringLiteral("insert into rez (id_user,s1) values (:u, 11)"), {{"u", a}});
        locked = true;
        std::this_thread::sleep_for(400ms);
        writer->execute(QStringLiteral("commit"), {});
    });
    while (!locked)
        std::this_thread::sleep_for(5ms);
    Query& store = *module.ADOQuery6;
    store.setParams(params::result(a, {22, 22, 22, 22, 22, 22, 22, 22, 22}));
    store.execSQL(); // waits for the lock instead of failing
    other.join();

    QCOMPARE(module.ADOQuery7->recordCount(), 0); // still the old snapshot
    module.ADOQuery7->requery();
    QCOMPARE(column(*module.ADOQuery7, QStringLiteral("s1")).size(), 2);
    QVERIFY(column(*module.ADOQuery7, QStringLiteral("s1")).contains(QStringLiteral("11")));
    QVERIFY(column(*module.ADOQuery7, QStringLiteral("s1")).contains(QStringLiteral("22")));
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
