// The questionnaire keeps itself: every tick is saved for the user in the database, an
// unfinished questionnaire is offered again at the next login (also after the process was
// killed), finishing removes the saved ticks, and a database that cannot keep them leaves the
// program as it was.

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/dberror.h"
#include "data/drafts.h"
#include "data/draftwriter.h"
#include "data/statements.h"
#include "kit/dialogs.h"
#include "kit/lookupcombobox.h"
#include "kit/refs.h"
#include "questionnaire/Unit4.h"
#include "questionnaire/sectionpage.h"
#include "results/Unit7.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>
#include <cstdio>

namespace {

const QString kTeacher = QStringLiteral("Борисова Вера");
const QString kTeacherPassword = QStringLiteral("b");
const QString kOther = QStringLiteral("Васильева Галина");
const QString kOtherPassword = QStringLiteral("v");
const QString kAdmin = QStringLiteral("Алексеева Анна");
const QString kAdminPassword = QStringLiteral("a");

// Ticks on three pages, the last on s9: (section, option in page order).
const QList<QPair<int, int>> kTicks{{0, 0}, {0, 5}, {4, 2}, {8, 20}};
// The same as places of the catalogue.
const std::vector<AnswerPlace> kPlaces{{"s1", 1, 1}, {"s1", 1, 6}, {"s5", 1, 3}, {"s9", 7, 3}};

// The argument with which the test program runs as the child that ticks and is killed.
const char* const kChildArgument = "--tick-and-wait";

struct Users {
    qint64 admin = 0;
    qint64 teacher = 0;
    qint64 other = 0;
};

Users addUsers(TempDatabase& db)
{
    Users users;
    users.admin = db.addUser(kAdmin, kAdminPassword, 2);
    users.teacher = db.addUser(kTeacher, kTeacherPassword, 1);
    users.other = db.addUser(kOther, kOtherPassword, 1);
    return users;
}

QString savedPanel(const Form1& main)
{
    return main.statusPanels[0]->text();
}

// Waits for the newest ticks to be written and their outcome to reach the status bar.
void settle(Form1& main)
{
    QVERIFY(main.draftWriter());
    const int before = main.draftWriter()->writes();
    main.draftWriter()->flush();
    if (main.draftWriter()->writes() > before)
        QTRY_VERIFY(!savedPanel(main).isEmpty());
    QCoreApplication::processEvents();
}

int savedRows(TempDatabase& db, qint64 userId)
{
    return db.scalar(QStringLiteral("select count(*) from chernovik where id_user=:p1"), params::user(userId)).toInt();
}

std::vector<std::vector<bool>> ticksOnPages(const Form1& main)
{
    std::vector<std::vector<bool>> ticks;
    for (const SectionPage* page : main.sectionPages)
        ticks.push_back(page->ticks());
    return ticks;
}

std::vector<std::vector<bool>> expectedTicks(const Form1& main, const QList<QPair<int, int>>& ticked)
{
    std::vector<std::vector<bool>> ticks;
    for (const SectionPage* page : main.sectionPages)
        ticks.emplace_back(page->options().size(), false);
    for (const auto& [section, option] : ticked)
        ticks[size_t(section)][size_t(option)] = true;
    return ticks;
}

// The section page shown, 0 for s1.
int shownSection(const Form1& main)
{
    const int block = main.sPageControl1->currentIndex();
    const QTabWidget* aspects[] = {main.sPageControl2, main.sPageControl3, main.sPageControl4};
    return 3 * block + aspects[block]->currentIndex();
}

// A trigger that refuses every insert into a table, on either engine.
void refuseInserts(Connection& c, const QString& table)
{
    if (c.engine() == Connection::Engine::Postgres) {
        c.execute(QStringLiteral("create function refuse_%1() returns trigger language plpgsql as "
                                 "'begin raise exception ''запись не принимается''; end'")
                      .arg(table),
                  {});
        c.execute(QStringLiteral("create trigger refuse before insert on %1 for each row execute function refuse_%1()")
                      .arg(table),
                  {});
    } else {
        c.execute(QStringLiteral("create trigger refuse_%1 before insert on %1 begin "
                                 "select raise(abort, 'запись не принимается'); end")
                      .arg(table),
                  {});
    }
}

void acceptInserts(Connection& c, const QString& table)
{
    if (c.engine() == Connection::Engine::Postgres)
        c.execute(QStringLiteral("drop trigger refuse on %1").arg(table), {});
    else
        c.execute(QStringLiteral("drop trigger refuse_%1").arg(table), {});
}

// The child: logs in as the teacher, ticks, waits until the status bar says the ticks are
// saved, says so on its output and waits to be killed.
int tickAndWait(const QStringList& args)
{
    const DatabaseLocation location = args.value(1).isEmpty() ? DatabaseLocation::ofFile(args.value(0), args.value(2))
                                                              : DatabaseLocation::ofServer(args.value(1));
    DialogScript dialogs; // nothing is asked: a message box would be a fault
    auto program = startAs(location, kTeacher, kTeacherPassword);
    Form1& main = *refs::Form1;
    for (const auto& [section, option] : kTicks)
        tick(main, section, option);
    for (int i = 0; i < 3000 && !savedPanel(main).startsWith(QStringLiteral("Сохранено в ")); ++i)
        QTest::qWait(10);
    if (!savedPanel(main).startsWith(QStringLiteral("Сохранено в ")) || !dialogs.shown().isEmpty())
        return 1;
    std::puts("saved");
    std::fflush(stdout);
    for (;;)
        QTest::qWait(1000);
}

} // namespace

class AutosaveTest : public QObject {
    Q_OBJECT
private slots:
    void savedTicksAreEachUsersOwn_data() { addEngineRows(); }
    void savedTicksAreEachUsersOwn();
    void writerGathersBurstsAndReportsFailures_data() { addEngineRows(); }
    void writerGathersBurstsAndReportsFailures();
    void killedRunResumesOrStartsEmpty_data();
    void killedRunResumesOrStartsEmpty();
    void finishingRemovesTheSavedTicks_data() { addEngineRows(); }
    void finishingRemovesTheSavedTicks();
    void twoTeachersOnOneFile();
    void olderFileWorksAsBefore();
    void refusedSaveShowsInTheStatusBarOnly();
    void statusBarTextsFit();
    void resumeQuestionKeepsTheWorkByDefault();
};

void AutosaveTest::savedTicksAreEachUsersOwn()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    Connection& c = db.connection();
    const Users users = addUsers(db);
    QVERIFY(drafts::tableExists(c));
    QVERIFY(!drafts::load(c, users.teacher));

    const std::vector<AnswerPlace> others{{"s2", 3, 1}, {"s7", 10, 4}};
    drafts::save(c, users.teacher, kPlaces, QStringLiteral("s9"));
    drafts::save(c, users.other, others, QStringLiteral("s2"));
    std::optional<Draft> teacher = drafts::load(c, users.teacher);
    QVERIFY(teacher);
    QCOMPARE(teacher->places, kPlaces);
    QCOMPARE(teacher->page, QStringLiteral("s9"));
    QVERIFY(qAbs(teacher->saved.secsTo(QDateTime::currentDateTime())) < 120);
    QCOMPARE(drafts::load(c, users.other)->places, others);

    // A save replaces the user's rows alone; many rows go in several statements.
    std::vector<AnswerPlace> every;
    for (int item = 1; item <= 10; ++item)
        for (int option = 1; option <= 30; ++option)
            every.push_back({QStringLiteral("s1"), item, option});
    drafts::save(c, users.teacher, every, QStringLiteral("s1"));
    QCOMPARE(drafts::load(c, users.teacher)->places.size(), every.size());
    drafts::save(c, users.teacher, {kPlaces[1]}, QStringLiteral("s1"));
    QCOMPARE(drafts::load(c, users.teacher)->places, std::vector<AnswerPlace>{kPlaces[1]});
    QCOMPARE(drafts::load(c, users.other)->places, others);

    // A foreign section key is refused before anything is written.
    QVERIFY_THROWS_EXCEPTION(DbError, drafts::save(c, users.teacher, {{"s1'--", 1, 1}}, QStringLiteral("s1")));
    QCOMPARE(drafts::load(c, users.teacher)->places, std::vector<AnswerPlace>{kPlaces[1]});

    // Nothing ticked is nothing to offer; clearing takes the user's rows alone.
    drafts::save(c, users.teacher, {}, QStringLiteral("s4"));
    QVERIFY(!drafts::load(c, users.teacher));
    drafts::save(c, users.teacher, kPlaces, QStringLiteral("s9"));
    drafts::clear(c, users.teacher);
    QVERIFY(!drafts::load(c, users.teacher));
    QCOMPARE(drafts::load(c, users.other)->places, others);
}

void AutosaveTest::writerGathersBurstsAndReportsFailures()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    Connection& c = db.connection();
    const Users users = addUsers(db);

    DraftWriter writer(db.location(), users.teacher);
    QSignalSpy saved(&writer, &DraftWriter::saved);
    QSignalSpy failed(&writer, &DraftWriter::failed);
    // A burst of clicks: one write of the newest state.
    std::vector<AnswerPlace> places;
    for (int option = 1; option <= 40; ++option) {
        places.push_back({QStringLiteral("s4"), 1 + (option - 1) / 5, 1 + (option - 1) % 5});
        writer.save(places, QStringLiteral("s4"));
    }
    writer.flush();
    QVERIFY2(writer.writes() <= 2, qPrintable(QString::number(writer.writes())));
    QCOMPARE(drafts::load(c, users.teacher)->places.size(), places.size());
    QTRY_COMPARE(saved.count(), writer.writes());
    QCOMPARE(failed.count(), 0);

    // A refused write is reported, and the saved ticks stay as they were.
    refuseInserts(c, sql::draftsTable);
    const int before = writer.writes();
    writer.save(kPlaces, QStringLiteral("s9"));
    writer.flush();
    QCOMPARE(writer.writes(), before + 1);
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("запись не принимается")),
             qPrintable(failed.first().first().toString()));
    QCOMPARE(drafts::load(c, users.teacher)->places.size(), places.size());
    // Nothing is retried by itself; the next change is written.
    QCOMPARE(writer.writes(), before + 1);
    acceptInserts(c, sql::draftsTable);
    writer.save(kPlaces, QStringLiteral("s9"));
    writer.flush();
    QCOMPARE(drafts::load(c, users.teacher)->places, kPlaces);
    QTRY_COMPARE(saved.count(), writer.writes() - 1);

    // What waits is written when the writer goes; after stop() nothing is.
    {
        DraftWriter last(db.location(), users.other);
        last.save({kPlaces[0]}, QStringLiteral("s1"));
    }
    QCOMPARE(drafts::load(c, users.other)->places, std::vector<AnswerPlace>{kPlaces[0]});
    writer.save({}, QStringLiteral("s1"));
    writer.stop();
    writer.save({}, QStringLiteral("s1"));
    writer.flush();
    QCOMPARE(drafts::load(c, users.teacher)->places, kPlaces);
}

void AutosaveTest::killedRunResumesOrStartsEmpty_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("resume");
    for (const Connection::Engine engine : allEngines())
        for (const bool resume : {true, false})
            QTest::newRow(
                qPrintable(engineName(engine) + (resume ? QStringLiteral(", go on") : QStringLiteral(", start anew"))))
                << engine << resume;
}

void AutosaveTest::killedRunResumesOrStartsEmpty()
{
    QFETCH(Connection::Engine, engine);
    QFETCH(bool, resume);
    TempDatabase db(engine);
    const Users users = addUsers(db);

    // A run that ticks on three pages and is killed once the ticks are saved.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildArgument), db.path(),
                 engine == Connection::Engine::Postgres ? db.url() : QString(), db.password()});
    QVERIFY(child.waitForStarted());
    while (!child.canReadLine())
        QVERIFY2(child.waitForReadyRead(120000), "the child never said its ticks were saved");
    QCOMPARE(child.readLine().trimmed(), QByteArray("saved"));
    child.kill(); // SIGKILL: no destructor, no flush, nothing more written
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(savedRows(db, users.teacher), int(kTicks.size()));

    const QDateTime saved = db.scalar(QStringLiteral("select dat from chernovik")).toDateTime();
    DialogScript dialogs;
    dialogs.answerNext(resume);
    auto program = startAs(db.location(), kTeacher, kTeacherPassword);
    Form1& main = *refs::Form1;
    QCOMPARE(dialogs.texts(DialogScript::Kind::Question),
             QStringList{QStringLiteral("У вас есть незавершённая анкета от %1 (отмечено 4). Продолжить её?")
                             .arg(saved.toString(QStringLiteral("dd.MM.yyyy HH:mm")))});
    if (resume) {
        QCOMPARE(ticksOnPages(main), expectedTicks(main, kTicks));
        QCOMPARE(shownSection(main), 8); // the page of the last tick
        QCOMPARE(main.statusPanels[1]->text(), QStringLiteral("Отмечено: 4 из 403"));
        QCOMPARE(savedRows(db, users.teacher), int(kTicks.size()));
    } else {
        QCOMPARE(ticksOnPages(main), expectedTicks(main, {}));
        QCOMPARE(shownSection(main), 0);
        QCOMPARE(savedRows(db, users.teacher), 0);
    }
    QCOMPARE(dialogs.shown().size(), 1);

    // Going on from there is saved as any other tick.
    tick(main, 3, 7);
    settle(main);
    QCOMPARE(savedRows(db, users.teacher), resume ? 5 : 1);
}

void AutosaveTest::finishingRemovesTheSavedTicks()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    const Users users = addUsers(db);
    DialogScript dialogs;
    auto program = startAs(db.location(), kTeacher, kTeacherPassword);
    Form1& main = *refs::Form1;
    for (const auto& [section, option] : kTicks)
        tick(main, section, option);

    // The result refused: the ticks stay on the pages and in the database.
    refuseInserts(db.connection(), QStringLiteral("rez"));
    QTest::mouseClick(main.sBitBtn1, Qt::LeftButton); // returns at once: no result window
    QVERIFY(!refs::Form4->isVisible());
    QCOMPARE(dialogs.texts(DialogScript::Kind::Error).size(), 1);
    QVERIFY(dialogs.texts(DialogScript::Kind::Error).first().contains(QStringLiteral("запись не принимается")));
    QCOMPARE(ticksOnPages(main), expectedTicks(main, kTicks));
    QCOMPARE(drafts::load(db.connection(), users.teacher)->places, kPlaces);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from rez")).toInt(), 0);

    // Accepted at the next press: the result and its answers stored, the saved ticks gone.
    acceptInserts(db.connection(), QStringLiteral("rez"));
    withModal(
        refs::Form4, [&] { QTest::mouseClick(main.sBitBtn1, Qt::LeftButton); },
        [] { QTest::mouseClick(refs::Form4->sBitBtn1, Qt::LeftButton); });
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from rez")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from otvety")).toInt(), int(kTicks.size()));
    QCOMPARE(savedRows(db, users.teacher), 0);
    program.reset(); // nothing is written as the program ends
    QCOMPARE(savedRows(db, users.teacher), 0);
}

void AutosaveTest::twoTeachersOnOneFile()
{
    TempDatabase db;
    const Users users = addUsers(db);
    DialogScript dialogs;
    {
        // The exit answered Yes keeps the ticks, the last click included.
        auto program = startAs(db.location(), kTeacher, kTeacherPassword);
        for (const auto& [section, option] : kTicks)
            tick(*refs::Form1, section, option);
        dialogs.answerNext(true);
        refs::Form1->f1->trigger();
        QVERIFY(!refs::Form1->isVisible());
        QCOMPARE(savedRows(db, users.teacher), int(kTicks.size()));
    }
    {
        // Another teacher is not offered them, and keeps her own.
        auto program = startAs(db.location(), kOther, kOtherPassword);
        QCOMPARE(dialogs.texts(DialogScript::Kind::Question).size(), 1); // the exit question alone
        tick(*refs::Form1, 1, 0);
        tick(*refs::Form1, 6, 3);
        settle(*refs::Form1);
        QCOMPARE(savedRows(db, users.other), 2);
        QCOMPARE(savedRows(db, users.teacher), int(kTicks.size()));
    }
    {
        // The first teacher goes on with hers and finishes.
        dialogs.answerNext(true);
        auto program = startAs(db.location(), kTeacher, kTeacherPassword);
        QVERIFY(dialogs.texts(DialogScript::Kind::Question).last().contains(QStringLiteral("(отмечено 4)")));
        QCOMPARE(ticksOnPages(*refs::Form1), expectedTicks(*refs::Form1, kTicks));
        withModal(
            refs::Form4, [&] { QTest::mouseClick(refs::Form1->sBitBtn1, Qt::LeftButton); },
            [] { refs::Form4->close(); });
        QCOMPARE(savedRows(db, users.teacher), 0);
        QCOMPARE(savedRows(db, users.other), 2);
    }
    {
        // The administrator is offered nothing, and the statistics hold the one result.
        const int asked = int(dialogs.texts(DialogScript::Kind::Question).size());
        auto program = startAs(db.location(), kAdmin, kAdminPassword);
        QCOMPARE(dialogs.texts(DialogScript::Kind::Question).size(), asked);
        withModal(
            refs::Form7, [] { refs::Form1->N3->trigger(); },
            [] {
                QCOMPARE(refs::DataModule2->ADOQuery8->recordCount(), 1);
                refs::Form7->close();
            });
    }
    QCOMPARE(savedRows(db, users.other), 2);
    QCOMPARE(dialogs.unanswered(), 0);
}

void AutosaveTest::olderFileWorksAsBefore()
{
    TempDatabase db(TempDatabase::kPassword, TempDatabase::Made::BeforeDrafts);
    addUsers(db);
    DialogScript dialogs;
    auto program = startAs(db.location(), kTeacher, kTeacherPassword);
    Form1& main = *refs::Form1;
    QVERIFY(!main.draftWriter());
    for (const auto& [section, option] : kTicks)
        tick(main, section, option);
    QCOMPARE(savedPanel(main), QString());
    QCOMPARE(main.statusPanels[1]->text(), QStringLiteral("Отмечено: 4 из 403"));
    withModal(
        refs::Form4, [&] { QTest::mouseClick(main.sBitBtn1, Qt::LeftButton); },
        [] { QTest::mouseClick(refs::Form4->sBitBtn1, Qt::LeftButton); });
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from rez")).toInt(), 1);
    QVERIFY(dialogs.shown().isEmpty());
    QVERIFY(!drafts::tableExists(db.connection())); // the program never makes it
}

void AutosaveTest::refusedSaveShowsInTheStatusBarOnly()
{
    TempDatabase db;
    const Users users = addUsers(db);
    refuseInserts(db.connection(), sql::draftsTable);
    DialogScript dialogs;
    auto program = startAs(db.location(), kTeacher, kTeacherPassword);
    Form1& main = *refs::Form1;
    tick(main, 0, 0);
    settle(main);
    QCOMPARE(savedPanel(main), QStringLiteral("Не сохранено"));
    QVERIFY(main.statusPanels[0]->toolTip().contains(QStringLiteral("запись не принимается")));
    tick(main, 0, 1);
    settle(main);
    QCOMPARE(savedPanel(main), QStringLiteral("Не сохранено"));
    QVERIFY(dialogs.shown().isEmpty());
    QCOMPARE(savedRows(db, users.teacher), 0);

    // Retried at the next change, once the database takes it.
    acceptInserts(db.connection(), sql::draftsTable);
    tick(main, 0, 2);
    settle(main);
    QVERIFY2(savedPanel(main).startsWith(QStringLiteral("Сохранено в ")), qPrintable(savedPanel(main)));
    QCOMPARE(savedRows(db, users.teacher), 3);
    QVERIFY(dialogs.shown().isEmpty());
}

void AutosaveTest::statusBarTextsFit()
{
    TempDatabase db;
    addUsers(db);
    DialogScript dialogs;
    auto program = startAs(db.location(), kTeacher, kTeacherPassword);
    Form1& main = *refs::Form1;
    QCOMPARE(savedPanel(main), QString());
    QCOMPARE(main.statusPanels[1]->text(), QStringLiteral("Отмечено: 0 из 403"));
    for (int o = 0; o < 12; ++o)
        tick(main, 0, o);
    tick(main, 0, 0);
    settle(main);
    QCOMPARE(main.statusPanels[1]->text(), QStringLiteral("Отмечено: 11 из 403"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Сохранено в \\d\\d:\\d\\d$")).match(savedPanel(main)).hasMatch(),
             qPrintable(savedPanel(main)));
    // The longest texts fit their panels, inside the window.
    QLabel& saved = *main.statusPanels[0];
    QLabel& ticked = *main.statusPanels[1];
    saved.setText(QStringLiteral("Сохранено в 20:00"));
    ticked.setText(QStringLiteral("Отмечено: 403 из 403"));
    for (QLabel* panel : {&saved, &ticked}) {
        QVERIFY2(panel->sizeHint().width() <= panel->width(), qPrintable(panel->text()));
        QVERIFY(panel->geometry().right() < main.width());
    }
    saved.setText(QStringLiteral("Не сохранено"));
    QVERIFY(saved.sizeHint().width() <= saved.width());
}

// No throws the saved ticks away: Enter, Escape and closing the box answer Yes.
void AutosaveTest::resumeQuestionKeepsTheWorkByDefault()
{
    const QString question = QStringLiteral("У вас есть незавершённая анкета от 05.03.2026 14:07 (отмечено 37). "
                                            "Продолжить её?");
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        const auto box = Dialogs::keepQuestionBox(nullptr, question);
        QCOMPARE(box->text(), question);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QTest::keyClick(box.get(), Qt::Key(key));
        QCOMPARE(box->clickedButton(), box->button(QMessageBox::Yes));
    }
    const auto box = Dialogs::keepQuestionBox(nullptr, question);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    box->close();
    QVERIFY(box->clickedButton() != box->button(QMessageBox::No));

    // A test that queues no answer gets the same.
    TempDatabase db;
    const Users users = addUsers(db);
    drafts::save(db.connection(), users.teacher, kPlaces, QStringLiteral("s5"));
    DialogScript dialogs;
    auto program = startAs(db.location(), kTeacher, kTeacherPassword);
    QCOMPARE(dialogs.unanswered(), 1);
    QCOMPARE(ticksOnPages(*refs::Form1), expectedTicks(*refs::Form1, kTicks));
    QCOMPARE(shownSection(*refs::Form1), 4);
    QCOMPARE(savedRows(db, users.teacher), int(kTicks.size()));
}

int main(int argc, char** argv)
{
    useTestScreen();
    isolateSettings();
    QApplication app(argc, argv);
    appstyle::apply(app);
    if (argc > 1 && qstrcmp(argv[1], kChildArgument) == 0)
        return tickAndWait(QCoreApplication::arguments().mid(2));
    AutosaveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_autosave.moc"
