// The program on a PostgreSQL server (the tests' own, PgServer): the whole road seen by a
// second program, twenty programs storing results at the same moment, the server stopped and
// started again while the program runs, and a server that cannot be used at start-up.

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/dberror.h"
#include "data/statements.h"
#include "kit/dialogs.h"
#include "pgserver.h"
#include "questionnaire/Unit4.h"
#include "questionnaire/sectionpage.h"
#include "results/Unit7.h"
#include "results/resultgrid.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <latch>
#include <mutex>
#include <thread>

namespace {

const QList<QPair<int, int>> kTicks{{0, 0}, {0, 3}, {1, 2}, {4, 1}, {6, 5}, {8, 0}};
const QString kRepeat = QStringLiteral("повторите действие: всё, что вы отметили и ввели, осталось на месте");

QStringList gridColumn(const ResultGrid& grid, int position)
{
    QStringList values;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        values << grid.model()->index(row, position).data().toString();
    return values;
}

int storedRows(const TempDatabase& db)
{
    return db.connect()->fetch(QStringLiteral("select count(*) from rez"), {}).value(0, 0).toInt();
}

// Starts the server again however a test that stopped it ends.
struct ServerBackOnExit {
    ~ServerBackOnExit() { PgServer::shared().start(); }
};

} // namespace

class ServerTest : public QObject {
    Q_OBJECT
private slots:
    void wholeRoadAsOnTheFile();
    void twentyProgramsStoreAtOnce();
    void serverStoppedWhileRunning();
    void startUpFailures_data();
    void startUpFailures();
};

// A teacher finishes on one program; another program on the same server sees the result at
// once, and the administrator's statistics window lists it exactly as from a file.
void ServerTest::wholeRoadAsOnTheFile()
{
    QList<QStringList> seen[2];
    for (const Connection::Engine engine : allEngines()) {
        TempDatabase db(engine);
        db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("a"), 2);
        const qint64 teacher = db.addUser(QStringLiteral("Борисова Вера"), QStringLiteral("b"), 1);
        DialogScript dialogs;
        {
            int ends = 0;
            auto program = startAs(db, QStringLiteral("Борисова Вера"), QStringLiteral("b"), &ends);
            for (const auto& [section, option] : kTicks)
                tick(*refs::Form1, section, option);
            QVERIFY(finish(*refs::Form1));
            QCOMPARE(ends, 1);
            // Another program's data module sees the row without any restart.
            DataModule2 other(db.location());
            other.ADOQuery7->setParams(params::user(teacher));
            other.ADOQuery7->open();
            QCOMPARE(other.ADOQuery7->recordCount(), 1);
        }
        auto admin = startAs(db, QStringLiteral("Алексеева Анна"), QStringLiteral("a"));
        QStringList rows;
        withModal(
            refs::Form7, [] { refs::Form1->N3->trigger(); },
            [&] {
                const ResultGrid& grid = *refs::Form7->sDBGrid1;
                for (int position = 0; position < 11; ++position)
                    seen[int(engine == Connection::Engine::Postgres)] << gridColumn(grid, position);
                refs::Form7->close();
            });
        QVERIFY(dialogs.shown().isEmpty());
    }
    QCOMPARE(seen[1].size(), 11);
    QCOMPARE(seen[1][0], QStringList{QStringLiteral("Борисова Вера")});
    // The date to the second, in the same Russian form, of today.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    for (const QList<QStringList>& columns : seen)
        QVERIFY2(QRegularExpression(QStringLiteral("^%1 \\d\\d:\\d\\d:\\d\\d$").arg(QRegularExpression::escape(today)))
                     .match(columns[1].value(0))
                     .hasMatch(),
                 qPrintable(columns[1].value(0)));
    seen[0].removeAt(1);
    seen[1].removeAt(1);
    QCOMPARE(seen[1], seen[0]);
}

// Twenty programs, each on its own connection and thread, store fifty results each at the
// same moment: every one of the thousand rows is there, and none failed.
void ServerTest::twentyProgramsStoreAtOnce()
{
    constexpr int kPrograms = 20, kResults = 50;
    TempDatabase db(Connection::Engine::Postgres);
    std::vector<qint64> users;
    for (int p = 0; p < kPrograms; ++p)
        users.push_back(db.addUser(QStringLiteral("Учитель %1").arg(p), "x"));
    std::mutex guard;
    QStringList errors;
    std::latch ready(kPrograms);
    std::vector<std::thread> programs;
    for (int p = 0; p < kPrograms; ++p) {
        programs.emplace_back([&, p] {
            std::unique_ptr<DataModule2> module;
            try {
                module = std::make_unique<DataModule2>(db.location());
            } catch (const DbError& e) {
                const std::lock_guard lock(guard);
                errors << e.text();
            }
            ready.arrive_and_wait(); // all connected: the stores start together
            try {
                for (int r = 0; module && r < kResults; ++r) {
                    module->ADOQuery6->setParams(params::result(users[size_t(p)], {r, p, 1, 2, 3, 4, 5, 6, 7}));
                    module->ADOQuery6->execSQL();
                }
            } catch (const DbError& e) {
                const std::lock_guard lock(guard);
                errors << e.text();
            }
        });
    }
    for (std::thread& program : programs)
        program.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(storedRows(db), kPrograms * kResults);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from (select distinct id_user, s1, s2 from rez) d")).toInt(),
             kPrograms * kResults);
    QCOMPARE(db.scalar(QStringLiteral("select count(distinct id) from rez")).toInt(), kPrograms * kResults);
}

// The server stops under the program: "Завершить" tells so and keeps every tick; while the
// server is down it says the server is not there; once it is up again the same press stores
// the result on a new connection, once.
void ServerTest::serverStoppedWhileRunning()
{
    TempDatabase db(Connection::Engine::Postgres);
    db.addUser(QStringLiteral("Борисова Вера"), QStringLiteral("b"), 1);
    DialogScript dialogs;
    int ends = 0;
    auto program = startAs(db, QStringLiteral("Борисова Вера"), QStringLiteral("b"), &ends);
    Form1& main = *refs::Form1;
    for (const auto& [section, option] : kTicks)
        tick(main, section, option);

    ServerBackOnExit back;
    QVERIFY(PgServer::shared().stop());
    QVERIFY(!finish(main));
    QVERIFY(!finish(main));
    QCOMPARE(ends, 0);
    QVERIFY(main.isVisible());
    for (const auto& [section, option] : kTicks)
        QVERIFY(main.sectionPages[size_t(section)]->options()[size_t(option)]->isChecked());
    const QList<DialogScript::Shown> errors = dialogs.shown();
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors[0].text.contains(QStringLiteral("Связь с сервером базы данных")), qPrintable(errors[0].text));
    QVERIFY2(errors[1].text.contains(QStringLiteral("недоступен")), qPrintable(errors[1].text));
    for (const DialogScript::Shown& error : errors) {
        QCOMPARE(error.kind, DialogScript::Kind::Error);
        QVERIFY2(error.text.contains(kRepeat), qPrintable(error.text));
        QVERIFY2(error.text.contains(db.url()), qPrintable(error.text));
        QVERIFY(!error.detail.isEmpty()); // libpq's or the server's own words
    }

    QString log;
    QVERIFY2(PgServer::shared().start(&log), qPrintable(log));
    QCOMPARE(storedRows(db), 0);
    QVERIFY(finish(main));
    QCOMPARE(ends, 1);
    QCOMPARE(storedRows(db), 1);
    QCOMPARE(dialogs.shown().size(), 2);
}

void ServerTest::startUpFailures_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("phrase"); // the cause's own words
    QTest::addColumn<QString>("engine"); // the server's or libpq's words beneath; empty: none
    QTest::newRow("wrong password") << "password"
                                    << "не принял имя пользователя или пароль"
                                    << "password authentication failed";
    QTest::newRow("no such database") << "database"
                                      << "нет базы данных"
                                      << "does not exist";
    QTest::newRow("no table rez") << "droprez"
                                  << "нет таблицы «rez»"
                                  << "";
    QTest::newRow("no server there") << "unreachable"
                                     << "недоступен"
                                     << "No such file or directory";
}

// The address from PEDASSESS_DATABASE_URL, as a school's computer has it: one message with the
// cause and the server's words beneath, and the program ends before the login window.
void ServerTest::startUpFailures()
{
    QFETCH(QString, damage);
    QFETCH(QString, phrase);
    QFETCH(QString, engine);
    TempDatabase db(Connection::Engine::Postgres);
    db.addUser(QStringLiteral("Борисова Вера"), QStringLiteral("b"), 1);
    const QString secret = QStringLiteral("wrong-secret");
    QTemporaryDir nowhere;
    QString url = db.url();
    if (damage == QLatin1String("password"))
        url = PgServer::shared().url(db.name(), QString::fromLatin1(PgServer::kUser), secret);
    if (damage == QLatin1String("database"))
        url = PgServer::shared().url(QStringLiteral("no_such_database"));
    if (damage == QLatin1String("droprez"))
        db.connection().execute(QStringLiteral("drop table rez"), {});
    if (damage == QLatin1String("unreachable"))
        url = QStringLiteral("postgresql://pedassess@/%1?host=%2").arg(db.name(), nowhere.path());

    DialogScript dialogs;
    {
        ScopedEnv address("PEDASSESS_DATABASE_URL", url.toUtf8());
        QCOMPARE(runProgram(*qApp), 1); // returning at all: no login window waited
    }
    QVERIFY(!refs::Form3);
    QCOMPARE(dialogs.shown().size(), 1);
    const DialogScript::Shown shown = dialogs.shown().first();
    QCOMPARE(shown.kind, DialogScript::Kind::Error);
    QVERIFY2(shown.text.contains(phrase), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("запустите программу снова")), qPrintable(shown.text));
    QVERIFY2(shown.detail.contains(engine), qPrintable(shown.detail));
    QVERIFY(engine.isEmpty() || !shown.text.contains(engine)); // beneath, not in the sentence
    QVERIFY(!shown.text.contains(secret) && !shown.detail.contains(secret));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from users")).toInt(), 1);
}

PEDASSESS_TEST_MAIN(ServerTest)
#include "test_server.moc"
