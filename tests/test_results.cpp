// The result grids, the own results and statistics windows, the two charts and saving them,
// with real windows over a real database file and, case by case, a database on the tests' own
// PostgreSQL server.

#include "app/Unit1.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/database.h"
#include "data/query.h"
#include "kit/dialogs.h"
#include "results/Unit6.h"
#include "results/Unit7.h"
#include "results/Unit8.h"
#include "results/Unit9.h"
#include "results/dynamicschart.h"
#include "results/resultgrid.h"
#include "testsupport.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The band colours of the grid cells: below 50 red, 50 to 79 yellow, 80 and above green, an empty
// value red, as helpers pins them.
const QColor kRed(255, 176, 176), kYellow(255, 255, 0), kGreen(140, 255, 198);

// Reads the display text of one column, top row first, from the model rather than from the painted
// cells.
QStringList gridColumn(const ResultGrid& grid, int position)
{
    QStringList values;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        values << grid.model()->index(row, position).data().toString();
    return values;
}

void clickTitle(ResultGrid& grid, int position)
{
    QHeaderView* header = grid.horizontalHeader();
    // The click lands 5 pixels into the section at half the header's height;
    // sectionViewportPosition accounts for horizontal scrolling.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(position) + 5, header->height() / 2));
}

void clickRow(ResultGrid& grid, int row)
{
    // The centre of the row's first cell.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(row, 0)).center());
}

// Opens the own results window from the menu, runs `inside`, closes it.
void inOwnResults(const std::function<void(Form6&)>& inside)
{
    withModal(
        refs::Form6, [] { refs::Form1->d1->trigger(); },
        [&] {
            inside(*refs::Form6);
            refs::Form6->close();
        });
}

void inStatistics(const std::function<void(Form7&)>& inside)
{
    // Opens the statistics window from its menu action, runs inside while it is modal, and closes
    // it so withModal returns.
    withModal(
        refs::Form7, [] { refs::Form1->N3->trigger(); },
        [&] {
            inside(*refs::Form7);
            refs::Form7->close();
        });
}

// What chartOf reads from the one-result chart: the bar values and the number of points on each of
// the two lines.
struct ChartData {
    QList<qreal> bars;
    int upper = 0, lower = 0;
};

// Presses a "График" button; reads the one-result chart while it is open.
ChartData chartOf(QPushButton* button, const std::function<void(Form8&)>& alsoInside = {})
{
    ChartData data;
    withModal(
        refs::Form8, [&] { QTest::mouseClick(button, Qt::LeftButton); },
        [&] {
            Form8& chart = *refs::Form8;
            for (int i = 0; i < chart.Series1Bars->count(); ++i)
                data.bars << chart.Series1Bars->at(i);
            data.upper = chart.Series2->count();
            data.lower = chart.Series3->count();
            // On each opening the first point of the upper line must lie at 80 and the ninth of
            // the lower one at 50.
            if (chart.Series2->count() > 0)
                QCOMPARE(chart.Series2->at(0).y(), 80.0);
            if (chart.Series3->count() > 0)
                QCOMPARE(chart.Series3->at(8).y(), 50.0);
            // A caller's extra checks run before the window closes, while its series still hold
            // the data.
            if (alsoInside)
                alsoInside(chart);
            chart.close();
        });
    return data;
}

// The bar sets hold qreal, so expected ints are turned into a list of that type for QCOMPARE.
QList<qreal> values(const QList<int>& ints)
{
    QList<qreal> r;
    for (int v : ints)
        r << v;
    return r;
}

} // namespace

// The slots whose data come from addEngineRows run once per database engine.
class ResultsTest : public QObject {
    Q_OBJECT
private slots:
    void helpers();
    void ownResultsNewestFirstAndOnlyOwn_data() { addEngineRows(); }
    void ownResultsNewestFirstAndOnlyOwn();
    void bandColoursAlsoInTheSelectedRow_data() { addEngineRows(); }
    void bandColoursAlsoInTheSelectedRow();
    void titleClicksToggleTheSort_data() { addEngineRows(); }
    void titleClicksToggleTheSort();
    void titleClickOnAMissingColumnIsReported();
    void statisticsFilter_data();
    void statisticsFilter();
    void statisticsAreReadWhenTheWindowOpens_data() { addEngineRows(); }
    void statisticsAreReadWhenTheWindowOpens();
    void statisticsKeepsTheBoxAndDropsDeletedUsers_data() { addEngineRows(); }
    void statisticsKeepsTheBoxAndDropsDeletedUsers();
    void statisticsKeystrokeChangesTheRowsOnce_data() { addEngineRows(); }
    void statisticsKeystrokeChangesTheRowsOnce();
    void statisticsFailedRequeryKeepsTheGrid_data() { addEngineRows(); }
    void statisticsFailedRequeryKeepsTheGrid();
    void oneResultChart_data() { addEngineRows(); }
    void oneResultChart();
    void oneResultChartMarksEveryBar();
    void dynamicsChartKeepsTheQueryOrder_data() { addEngineRows(); }
    void dynamicsChartKeepsTheQueryOrder();
    void dynamicsChartMarks_data();
    void dynamicsChartMarks();
    void dynamicsChartView();
    void savingCharts_data();
    void savingCharts();
};

void ResultsTest::helpers()
{
    // Only a lowercase s followed by one digit from 1 to 9 names a section field; upper case, two
    // digits, zero and a trailing blank are rejected.
    for (const QString f : {"s1", "s5", "s9"})
        QVERIFY(isSectionField(f));
    for (const QString f : {"S1", "s10", "s0", "s1 ", "dat", "fio", ""})
        QVERIFY2(!isSectionField(f), qPrintable(f));
    // Each band is checked on both of its edges: 49 and 50, 79 and 80, and values over 100; a null
    // value is painted like 0.
    const QList<QPair<QVariant, QColor>> bands{{0, kRed},     {49, kRed},    {50, kYellow},
                                               {79, kYellow}, {80, kGreen},  {100, kGreen},
                                               {101, kGreen}, {102, kGreen}, {QVariant(), kRed}};
    for (const auto& [value, colour] : bands)
        QCOMPARE(bandColour(value), colour);
    // The direction flips on each click whatever the column: after "dat ASC" a click on s3 gives
    // "s3 DESC". No sort, or a descriptor that does not read as ascending, such as "AS", gives
    // ASC.
    QCOMPARE(toggledSort(QString(), "dat"), QStringLiteral("dat ASC"));
    QCOMPARE(toggledSort("dat ASC", "s3"), QStringLiteral("s3 DESC"));
    QCOMPARE(toggledSort("s3 DESC", "s1"), QStringLiteral("s1 ASC"));
    QCOMPARE(toggledSort("AS", "s1"), QStringLiteral("s1 ASC"));
}

void ResultsTest::ownResultsNewestFirstAndOnlyOwn()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    const qint64 anna = db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("a"), 1);
    const qint64 vera = db.addUser(QStringLiteral("Борисова Вера"), QStringLiteral("b"), 1);
    db.addUser(QStringLiteral("Васильев Глеб"), QStringLiteral("c"), 1);
    // Stored out of order and twice on one day, so newest first must compare the time, not just
    // the day.
    db.addResult(anna, "2026-03-05 09:15:00", {10, 20, 30, 40, 50, 60, 70, 80, 90});
    db.addResult(anna, "2026-03-05 14:07:31", {11, 21, 31, 41, 51, 61, 71, 81, 91});
    db.addResult(anna, "2025-11-20 10:00:00", {12, 22, 32, 42, 52, 62, 72, 82, 92});
    db.addResult(vera, "2026-01-01 10:00:00", {99, 99, 99, 99, 99, 99, 99, 99, 99});

    {
        auto program = startAs(db, QStringLiteral("Алексеева Анна"), QStringLiteral("a"));
        inOwnResults([](Form6& form) {
            // The window opens at a fixed size.
            QCOMPARE(form.size(), QSize(1109, 628));
            // Dates show with seconds; column 1 holds s1, whose values confirm the row order.
            QCOMPARE(gridColumn(*form.sDBGrid1, 0),
                     QStringList({"05.03.2026 14:07:31", "05.03.2026 09:15:00", "20.11.2025 10:00:00"}));
            QCOMPARE(gridColumn(*form.sDBGrid1, 1), QStringList({"11", "10", "12"}));
            // Column 0 is the date and 9 is s9, so the nine sections take columns 1 to 9.
            QCOMPARE(form.sDBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
                     QStringLiteral("Дата тестирования"));
            QCOMPARE(form.sDBGrid1->model()->headerData(9, Qt::Horizontal).toString(), QStringLiteral("s9 (%)"));
        });
    }
    {
        auto program = startAs(db, QStringLiteral("Борисова Вера"), QStringLiteral("b"));
        // The second teacher sees only that teacher's own row.
        inOwnResults([](Form6& form) { QCOMPARE(gridColumn(*form.sDBGrid1, 1), QStringList({"99"})); });
    }
    {
        // No results: the titles and the legend, no rows; "График" says there is nothing to chart.
        auto program = startAs(db, QStringLiteral("Васильев Глеб"), QStringLiteral("c"));
        DialogScript dialogs;
        inOwnResults([&](Form6& form) {
            QCOMPARE(form.sDBGrid1->model()->rowCount(), 0);
            QVERIFY(form.sPanel1->isVisible());
            QTest::mouseClick(form.sBitBtn1, Qt::LeftButton); // returns at once: no chart window
            QVERIFY(!refs::Form8->isVisible());
            QCOMPARE(dialogs.texts(DialogScript::Kind::Notice), QStringList{"Нет результата для построения графика."});
            QVERIFY(form.isVisible());
        });
    }
}

void ResultsTest::bandColoursAlsoInTheSelectedRow()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    const qint64 anna = db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("a"), 1);
    // The values sit on both sides of each band edge; row 0 is the newer result, since own results
    // list newest first.
    db.addResult(anna, "2026-03-05 09:15:00", {0, 49, 50, 79, 80, 100, 101, 102, 0});
    db.addResult(anna, "2026-03-04 09:15:00", {49, 50, 79, 80, 100, 101, 102, 0, 49});
    // Only the newer row has s1 = 0, so only its s9 becomes null and must still be painted red.
    db.connection().execute(QStringLiteral("update rez set s9 = null where s1 = 0"), {});
    auto program = startAs(db, QStringLiteral("Алексеева Анна"), QStringLiteral("a"));
    inOwnResults([](Form6& form) {
        ResultGrid& grid = *form.sDBGrid1;
        // The grid takes focus before row 0 is clicked, so the row is drawn as actively selected;
        // processEvents lets it repaint before the grab.
        grid.setFocus();
        clickRow(grid, 0);
        QVERIFY(grid.selectionModel()->isRowSelected(0, {}));
        QApplication::processEvents();
        const QImage picture = grid.viewport()->grab().toImage();
        // Colours are sampled 3 pixels in from a cell's left edge at its middle height.
        const auto colourAt = [&](int row, int column) {
            const QRect cell = grid.visualRect(grid.model()->index(row, column));
            return picture.pixelColor(cell.left() + 3, cell.center().y());
        };
        const QColor row0[] = {kRed, kRed, kYellow, kYellow, kGreen, kGreen, kGreen, kGreen, kRed};
        const QColor row1[] = {kRed, kYellow, kYellow, kGreen, kGreen, kGreen, kGreen, kRed, kRed};
        for (int s = 0; s < 9; ++s) {
            QCOMPARE(colourAt(0, s + 1), row0[s]); // the selected row keeps its band colours
            QCOMPARE(colourAt(1, s + 1), row1[s]);
        }
        QCOMPARE(gridColumn(grid, 9).first(), QString()); // an empty value, painted as 0
        // The date column of the unselected row stays white; in the selected row it takes the
        // selection colour, bluer than red.
        QCOMPARE(colourAt(1, 0), QColor(Qt::white));
        QVERIFY(colourAt(0, 0) != QColor(Qt::white)); // other columns show the selection as usual
        QVERIFY(colourAt(0, 0).blue() > colourAt(0, 0).red());
    });
}

void ResultsTest::titleClicksToggleTheSort()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    const qint64 anna = db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("a"), 1);
    db.addResult(anna, "2026-01-10 10:00:00", {9, 0, 30, 0, 0, 0, 0, 0, 0});
    db.addResult(anna, "2026-02-10 10:00:00", {100, 0, 5, 0, 0, 0, 0, 0, 0});
    db.addResult(anna, "2025-12-10 10:00:00", {10, 0, 70, 0, 0, 0, 0, 0, 0});
    auto program = startAs(db, QStringLiteral("Алексеева Анна"), QStringLiteral("a"));
    // The own-results query, whose sort descriptor the title clicks change.
    Query& own = *refs::DataModule2->ADOQuery7;
    inOwnResults([&](Form6& form) {
        ResultGrid& grid = *form.sDBGrid1;
        QCOMPARE(own.sort(), QString());
        // Clicking the date twice goes ascending, then descending; each further click flips again,
        // even on another column.
        const std::pair<int, const char*> clicks[] = {{0, "dat ASC"}, {0, "dat DESC"}, {3, "s3 ASC"}, {1, "s1 DESC"}};
        for (const auto& [column, descriptor] : clicks) {
            clickTitle(grid, column);
            QCOMPARE(own.sort(), QString::fromLatin1(descriptor));
        }
        // s1 descending gives 100, 10, 9; sorting the texts would give 9, 100, 10.
        QCOMPARE(gridColumn(grid, 1), QStringList({"100", "10", "9"})); // numbers as numbers
        clickTitle(grid, 1);
        // One more click on s1 flips it to ascending.
        QCOMPARE(gridColumn(grid, 1), QStringList({"9", "10", "100"}));
    });
    // Reopening runs the query anew: newest first, no sort.
    inOwnResults([&](Form6& form) {
        QCOMPARE(own.sort(), QString());
        // Newest first gives 100, 9, 10 again, which neither sort of s1 would give.
        QCOMPARE(gridColumn(*form.sDBGrid1, 1), QStringList({"100", "9", "10"}));
    });
}

// A file whose results table lacks a column: the click is reported and the program goes on.
void ResultsTest::titleClickOnAMissingColumnIsReported()
{
    TempDatabase db;
    // The results table is made again without its s3 column.
    db.connection().execute(QStringLiteral("drop table rez"), {});
    db.connection().execute(QStringLiteral("create table rez (id_user integer, dat datetime, s1, s2, s4, s5, s6, s7, "
                                           "s8, s9)"),
                            {});
    db.addUser(QStringLiteral("Администратор"), QStringLiteral("adm"), 2);
    auto program = startAs(db, QStringLiteral("Администратор"), QStringLiteral("adm"));
    DialogScript dialogs;
    inStatistics([&](Form7& form) {
        // In statistics column 0 is the name and 1 the date, so column 4 is s3, the missing one.
        clickTitle(*form.sDBGrid1, 4); // s3
        QCOMPARE(dialogs.texts(DialogScript::Kind::Error).size(), 1);
        QVERIFY(dialogs.texts(DialogScript::Kind::Error).first().contains(QStringLiteral("s3")));
        QVERIFY(form.isVisible());
        clickTitle(*form.sDBGrid1, 2); // the other columns still sort
        // "s1 ASC" and not "s1 DESC": the failed click on s3 left no ascending sort behind.
        QCOMPARE(form.sDBGrid1->query().sort(), QStringLiteral("s1 ASC"));
    });
}

void ResultsTest::statisticsAreReadWhenTheWindowOpens()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    db.addUser(QStringLiteral("Администратор"), QStringLiteral("adm"), 2);
    db.addResult(db.addUser(QStringLiteral("Иванов Иван"), "x"), "2026-01-01 10:00:00", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    db.addResult(db.addUser(QStringLiteral("Петрова Анна"), "x"), "2026-01-02 10:00:00", {9, 8, 7, 6, 5, 4, 3, 2, 1});
    auto program = startAs(db, QStringLiteral("Администратор"), QStringLiteral("adm"));
    // Start-up and login read nobody's results.
    QVERIFY(!refs::DataModule2->ADOQuery8->isOpen());
    QCOMPARE(refs::Form7->sDBGrid1->model()->rowCount(), 0);
    inStatistics([&](Form7& form) {
        QCOMPARE(form.sDBGrid1->model()->rowCount(), 2);
        // Rows come sorted by name.
        QCOMPARE(gridColumn(*form.sDBGrid1, 0), QStringList({"Иванов Иван", "Петрова Анна"}));
    });
}

void ResultsTest::statisticsFilter_data()
{
    addEngineColumn();
    // Each text is tried on each engine; most carry characters with a special meaning in SQL
    // strings or patterns: the quote, % and _, the star and brackets.
    QTest::addColumn<QString>("text");
    const QList<QPair<const char*, QString>> cases{{"one blank", " "},
                                                   {"Cyrillic, mixed case", "иВаНоВ"},
                                                   {"apostrophe", "O'B"},
                                                   {"percent", "100%"},
                                                   {"underscore", "_"},
                                                   {"star", "*"},
                                                   {"brackets", "[зам]"},
                                                   {"closing bracket", "]"},
                                                   {"nothing matches", "Сидоров"}};
    for (const Connection::Engine engine : allEngines())
        for (const auto& [tag, text] : cases)
            QTest::addRow("%s: %s", qPrintable(engineName(engine)), tag) << engine << text;
}

void ResultsTest::statisticsFilter()
{
    QFETCH(Connection::Engine, engine);
    QFETCH(QString, text);
    TempDatabase db(engine);
    db.addUser(QStringLiteral("Администратор"), QStringLiteral("adm"), 2);
    // One name holds each special character literally, so a filter that took it as a wildcard
    // would match extra rows.
    const QStringList names{"O'Brien Анна", "Иванов Иван", "Иванова 100%", "Пётр [зам]", "Смирнова_Ольга", "Щукин*"};
    for (const QString& name : names)
        db.addResult(db.addUser(name, "x"), "2026-01-01 10:00:00", {50, 50, 50, 50, 50, 50, 50, 50, 50});
    auto program = startAs(db, QStringLiteral("Администратор"), QStringLiteral("adm"));
    DialogScript dialogs;
    inStatistics([&](Form7& form) {
        ResultGrid& grid = *form.sDBGrid1;
        // The full list, in the query's order, is the reference: expected rows are taken from it
        // in the same order.
        const QStringList all = gridColumn(grid, 0); // by name, Cyrillic before Latin
        QCOMPARE(QSet<QString>(all.begin(), all.end()), QSet<QString>(names.begin(), names.end()));
        // A row is expected if its name contains the typed text in any case, Cyrillic included;
        // the current row goes to the first row, or −1 when none is left.
        const auto expectRowsFor = [&](const QString& typed) {
            QStringList expected;
            for (const QString& name : all)
                if (name.contains(typed, Qt::CaseInsensitive))
                    expected << name;
            QCOMPARE(gridColumn(grid, 0), expected);
            QCOMPARE(grid.query().currentRow(), expected.isEmpty() ? -1 : 0);
        };
        // Growing text, key by key, then shrinking back to empty.
        for (int i = 1; i <= text.size(); ++i) {
            typeText(form.sEdit1, text.mid(i - 1, 1));
            expectRowsFor(text.left(i));
        }
        for (int i = text.size() - 1; i >= 0; --i) {
            QTest::keyClick(form.sEdit1, Qt::Key_Backspace);
            expectRowsFor(text.left(i));
        }
    });
    // No character, however special, raises any dialog.
    QVERIFY(dialogs.shown().isEmpty()); // no character raises an error
}

void ResultsTest::statisticsKeepsTheBoxAndDropsDeletedUsers()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    db.addUser(QStringLiteral("Администратор"), QStringLiteral("adm"), 2);
    const qint64 ivanov = db.addUser(QStringLiteral("Иванов Иван"), "x");
    const qint64 ivanova = db.addUser(QStringLiteral("Иванова Ирина"), "x");
    db.addUser(QStringLiteral("Петров Пётр"), "x"); // no results: never listed
    // Three results stored out of date order; one user's rows come newest first, so column 1
    // starts with the latest.
    for (const QString dat : {"2026-01-01 10:00:00", "2026-03-01 10:00:00", "2026-02-01 10:00:00"})
        db.addResult(ivanov, dat, {70, 0, 0, 0, 0, 0, 0, 0, 0});
    db.addResult(ivanova, "2026-01-15 10:00:00", {90, 0, 0, 0, 0, 0, 0, 0, 0});
    auto program = startAs(db, QStringLiteral("Администратор"), QStringLiteral("adm"));
    inStatistics([](Form7& form) {
        QCOMPARE(form.size(), QSize(1107, 604));
        QCOMPARE(gridColumn(*form.sDBGrid1, 0),
                 QStringList({"Иванов Иван", "Иванов Иван", "Иванов Иван", "Иванова Ирина"}));
        QCOMPARE(gridColumn(*form.sDBGrid1, 1).first(), QStringLiteral("01.03.2026 10:00:00"));
        // Lower-case text finds the name that starts with a capital.
        typeText(form.sEdit1, QStringLiteral("ирина"));
        QCOMPARE(form.sDBGrid1->model()->rowCount(), 1);
    });
    // The user is deleted meanwhile; the next opening requeries with the same text in the box.
    db.connection().execute(QStringLiteral("delete from users where id = :i"), {{"i", ivanova}});
    // A new result for the remaining user, which shows once the box is cleared.
    db.addResult(ivanov, "2026-04-01 10:00:00", {80, 0, 0, 0, 0, 0, 0, 0, 0});
    inStatistics([](Form7& form) {
        QCOMPARE(form.sEdit1->text(), QStringLiteral("ирина"));
        // The kept text is applied at once on opening, and the deleted user's results are not
        // listed.
        QCOMPARE(form.sDBGrid1->model()->rowCount(), 0);
        form.sEdit1->clear();
        // Column 2 is s1: the new 80 first, then the three earlier rows.
        QCOMPARE(gridColumn(*form.sDBGrid1, 2), QStringList({"80", "70", "70", "70"}));
    });
}

// An administrator logged in over the results of three teachers.
std::unique_ptr<Program> adminWithThreeResults(TempDatabase& db)
{
    // Three teachers with one result each; two of the names share a stem, so filters can narrow to
    // two and then to one.
    db.addUser(QStringLiteral("Администратор"), QStringLiteral("adm"), 2);
    for (const QString name : {"Иванов Иван", "Иванова Ирина", "Петров Пётр"})
        db.addResult(db.addUser(name, "x"), "2026-01-01 10:00:00", {70, 0, 0, 0, 0, 0, 0, 0, 0});
    return startAs(db, QStringLiteral("Администратор"), QStringLiteral("adm"));
}

void ResultsTest::statisticsKeystrokeChangesTheRowsOnce()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    auto program = adminWithThreeResults(db);
    inStatistics([](Form7& form) {
        // Changes are counted from here on, so the requery that opened the window is not included.
        QSignalSpy changes(&form.sDBGrid1->query(), &Query::rowsChanged);
        // Each keystroke requeries exactly once; this letter matches two of the three names.
        typeText(form.sEdit1, QStringLiteral("и"));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(form.sDBGrid1->model()->rowCount(), 2);
        typeText(form.sEdit1, QStringLiteral("р"));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(gridColumn(*form.sDBGrid1, 0), QStringList({"Иванова Ирина"}));
        QTest::keyClick(form.sEdit1, Qt::Key_Backspace);
        QCOMPARE(changes.count(), 3);
        // Cleared so the box holds no text once the window closes.
        form.sEdit1->clear();
    });
}

// The results table is dropped by another program: opening the statistics again reports it
// and leaves the rows and the current row as they were.
void ResultsTest::statisticsFailedRequeryKeepsTheGrid()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    auto program = adminWithThreeResults(db);
    inStatistics([](Form7& form) {
        // Row 2 becomes current through the view, and the query follows it.
        form.sDBGrid1->setCurrentIndex(form.sDBGrid1->model()->index(2, 0));
        QCOMPARE(form.sDBGrid1->query().currentRow(), 2);
    });
    // A second connection drops the table, as another program would, while the program's own
    // connection stays open.
    db.connect()->execute(QStringLiteral("drop table rez"), {});
    DialogScript dialogs;
    // Were the window to open anyway, its modal loop would block; the timer closes it after two
    // seconds so the checks below can run.
    QTimer::singleShot(2000, refs::Form7, [] { refs::Form7->close(); }); // if it opened after all
    // The menu action requeries before the window is shown; here the requery fails and only the
    // error comes up.
    refs::Form1->N3->trigger();
    QCOMPARE(dialogs.texts(DialogScript::Kind::Error).size(), 1);
    QVERIFY(dialogs.texts(DialogScript::Kind::Error).first().contains(QStringLiteral("rez")));
    Form7& form = *refs::Form7;
    // Grid and query keep the rows and current row of the last successful query.
    QCOMPARE(gridColumn(*form.sDBGrid1, 0), QStringList({"Иванов Иван", "Иванова Ирина", "Петров Пётр"}));
    QCOMPARE(form.sDBGrid1->query().currentRow(), 2);
    QCOMPARE(form.sDBGrid1->currentIndex().row(), 2);
}

void ResultsTest::oneResultChart()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    db.addUser(QStringLiteral("Администратор"), QStringLiteral("adm"), 2);
    const qint64 anna = db.addUser(QStringLiteral("Алексеева Анна"), "x");
    // The newer result is row 0, since one user's rows come newest first.
    db.addResult(anna, "2026-03-05 09:15:00", {100, 100, 100, 100, 100, 100, 100, 100, 100});
    db.addResult(anna, "2026-03-04 09:15:00", {1, 2, 3, 80, 5, 6, 7, 8, 102});
    auto program = startAs(db, QStringLiteral("Администратор"), QStringLiteral("adm"));
    inStatistics([](Form7& form) {
        clickRow(*form.sDBGrid1, 0);
        ChartData chart = chartOf(form.sBitBtn2, [](Form8& window) {
            QCOMPARE(window.size(), QSize(1030, 627));
            QCOMPARE(window.Series1Bars->label(), QStringLiteral("Результаты"));
            QCOMPARE(window.Series2->name(), QStringLiteral("80%"));
            QCOMPARE(window.Series3->name(), QStringLiteral("50%"));
        });
        // Row 0 is charted first: all nine bars at 100.
        QCOMPARE(chart.bars, values({100, 100, 100, 100, 100, 100, 100, 100, 100}));
        // Another row: only its nine bars, nine points on each line.
        clickRow(*form.sDBGrid1, 1);
        chart = chartOf(form.sBitBtn2);
        QCOMPARE(chart.bars, values({1, 2, 3, 80, 5, 6, 7, 8, 102}));
        QCOMPARE(chart.upper, 9);
        QCOMPARE(chart.lower, 9);
        // The keyboard moves the row that is charted too.
        form.sDBGrid1->setFocus();
        // Key_Up goes back to row 0, and the next chart shows its 100.
        QTest::keyClick(form.sDBGrid1, Qt::Key_Up);
        QCOMPARE(chartOf(form.sBitBtn2).bars.first(), 100.0);
    });
}

// Every bar has its mark with its value, over its bar, on an opaque plate that nothing covers,
// and no band line runs through a mark: 79 lies just under the line at 80, 49 under the one at 50.
void ResultsTest::oneResultChartMarksEveryBar()
{
    // Values right at and beside the lines (79 and 80, 49 and 50) and above 100, where marks come
    // close to the lines or to the top.
    const QList<int> result{0, 79, 100, 101, 49, 50, 102, 80, 81};
    TempDatabase db;
    const qint64 anna = db.addUser(QStringLiteral("Алексеева Анна"), "a");
    db.addResult(anna, "2026-03-05 09:15:00", result);
    auto program = startAs(db, QStringLiteral("Алексеева Анна"), "a");
    inOwnResults([&](Form6& form) {
        chartOf(form.sBitBtn1, [&](Form8& window) {
            // Lets the chart lay itself out before positions are read and the viewport grabbed.
            QApplication::processEvents();
            QChart& chart = *window.Chart1->chart();
            const QImage picture = window.Chart1->viewport()->grab().toImage();
            // The visible part of the scene, in the scene coordinates of the mark rectangles.
            const QRectF view = window.Chart1->mapToScene(window.Chart1->viewport()->rect()).boundingRect();
            // The y of a line's first point; y grows downwards, so the upper line has the smaller
            // value.
            const auto lineY = [&](QLineSeries* line) { return chart.mapToPosition(line->at(0), line).y(); };
            const double upper = lineY(window.Series2), lower = lineY(window.Series3);
            QVERIFY(upper < lower);
            QList<QRectF> marks;
            for (int i = 0; i < 9; ++i) {
                const QRectF mark = window.markRect(i);
                // The top of bar i, in the same coordinates as the mark.
                const QPointF barTop = chart.mapToPosition(QPointF(i, result[i]), window.Series1);
                const QString what = QStringLiteral("mark of s%1 = %2").arg(i + 1).arg(result[i]);
                QVERIFY2(!mark.isEmpty() && view.contains(mark), qPrintable(what));
                QCOMPARE(window.markText(i), QString::number(result[i]));
                // Each mark is centred on its bar within one pixel and lies wholly above the bar's
                // top.
                QVERIFY2(qAbs(mark.center().x() - barTop.x()) < 1 && mark.bottom() < barTop.y(), qPrintable(what));
                for (double line : {upper, lower}) // the line pens are 2 pixels wide
                    QVERIFY2(mark.bottom() < line - 1 || mark.top() > line + 1, qPrintable(what));
                for (const QRectF& other : marks)
                    QVERIFY2(!other.intersects(mark), qPrintable(what));
                marks << mark;
                // The plate shows beside the text: drawn over bars, grid and lines.
                const QPoint plate = window.Chart1->mapFromScene(QPointF(mark.left() + 2.5, mark.center().y()));
                QCOMPARE(picture.pixelColor(plate), QColor(255, 255, 225));
            }
            // Nine sections, nine marks: there is no tenth.
            QVERIFY(window.markRect(9).isEmpty());
        });
    });
}

void ResultsTest::dynamicsChartKeepsTheQueryOrder()
{
    QFETCH(Connection::Engine, engine);
    TempDatabase db(engine);
    const qint64 anna = db.addUser(QStringLiteral("Алексеева Анна"), "a");
    const qint64 vera = db.addUser(QStringLiteral("Борисова Вера"), "b");
    // Stored out of date order, with another teacher's result among them that must not reach the
    // chart.
    db.addResult(anna, "2026-01-10 10:00:00", {1, 1, 1, 1, 1, 1, 1, 1, 1});
    db.addResult(anna, "2026-03-10 10:00:00", {3, 3, 3, 3, 3, 3, 3, 3, 3});
    db.addResult(anna, "2026-02-10 10:00:00", {2, 2, 2, 2, 2, 2, 2, 2, 2});
    db.addResult(vera, "2026-02-11 10:00:00", {7, 7, 7, 7, 7, 7, 7, 7, 7});
    auto program = startAs(db, QStringLiteral("Алексеева Анна"), "a");
    // The chart window exists from start-up and holds no records until it is opened.
    DynamicsChart& chart = *refs::Form9->DBChart1;
    QVERIFY(chart.records().empty());
    inOwnResults([&](Form6& form) {
        // The click sorts the grid by s1 ascending, which would put the oldest first.
        clickTitle(*form.sDBGrid1, 1); // sorted in the grid: the chart keeps the query's order
        withModal(
            refs::Form9, [&] { QTest::mouseClick(form.sBitBtn2, Qt::LeftButton); },
            [&] {
                QVERIFY(refs::Form9->isVisible());
                // Records come newest first, as the query returns them: 3, then 2, then 1,
                // whatever the grid's sort.
                QCOMPARE(int(chart.records().size()), 3);
                QCOMPARE(chart.records()[0][0], 3);
                QCOMPARE(chart.records()[1][8], 2);
                QCOMPARE(chart.records()[2][4], 1);
                // Drawn in that order, left to right, each bar as tall as its value.
                const QRectF newest = chart.barRect(0, 0), middle = chart.barRect(0, 1), oldest = chart.barRect(0, 2);
                QVERIFY(newest.center().x() < middle.center().x() && middle.center().x() < oldest.center().x());
                QVERIFY(newest.height() > middle.height() && middle.height() > oldest.height());
                // Only three results, so a fourth position has no bar.
                QVERIFY(chart.barRect(0, 3).isEmpty());
                QCOMPARE(chart.axisMaximum(), 100);
                // Title, legend and the mark of s9 on the oldest result all lie inside the widget.
                for (const QRectF& part : {chart.titleRect(), chart.legendRect(), chart.markRect(8, 2)})
                    QVERIFY(!part.isEmpty() && QRectF(chart.rect()).contains(part));
                refs::Form9->close();
            });
    });
}

void ResultsTest::dynamicsChartMarks_data()
{
    QTest::addColumn<QList<QList<int>>>("results"); // s1..s9 of each result, position 0 first
    QTest::addColumn<QList<QPoint>>("drawn");       // (series, position) whose mark must show
    QTest::addColumn<QList<QPoint>>("leftOut");     // (series, position) whose mark gives way
    QTest::addColumn<QSize>("size");                // of the chart; empty: as in its window
    // All nine series at position 0.
    QList<QPoint> allOfOne;
    for (int s = 0; s < 9; ++s)
        allOfOne << QPoint(s, 0);
    // Equal values put nine marks at one height; none may push another out.
    QTest::newRow("equal values: all nine")
        << QList<QList<int>>{{70, 70, 70, 70, 70, 70, 70, 70, 70}} << allOfOne << QList<QPoint>{} << QSize();
    // 49 in front of a taller s2: each mark stands on its own bar; s3 hides behind s2.
    QTest::newRow("a taller bar hides the one behind")
        << QList<QList<int>>{{49, 80, 30, 0, 0, 0, 0, 0, 0}, {100, 100, 100, 100, 100, 100, 100, 100, 100}}
        << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {8, 1}} << QList<QPoint>{{2, 0}} << QSize();
    // Nine results: depth shifts s4 of one result over s1 of the next, whose taller bar and
    // mark stand in front of it; the mark further back gives way.
    QList<QList<int>> nine(9, QList<int>(9, 0));
    // All nine results are zero except s4 of result 4 at 50 and s1 of result 5 at 65.
    nine[4][3] = 50;
    nine[5][0] = 65;
    QTest::newRow("a mark behind a taller bar gives way")
        << nine << QList<QPoint>{{0, 5}, {3, 3}, {3, 5}} << QList<QPoint>{{3, 4}} << QSize();
    // A smaller chart shifts each row by less than a mark is wide: equal values put every mark
    // partly over the one in front of it, clear of that bar: from the front, every other one gives way.
    QTest::newRow("overlapping marks: the back one gives way")
        << QList<QList<int>>{{100, 100, 100, 100, 100, 100, 100, 100, 0}}
        << QList<QPoint>{{0, 0}, {2, 0}, {4, 0}, {6, 0}} << QList<QPoint>{{1, 0}, {3, 0}, {5, 0}, {7, 0}}
        << QSize(600, 400);
    // Twenty-four results filled with values from 0 to 102; for result 1 and s3 the formula gives
    // (37 + 106) % 103 = 40. Only the first mark is required; the general checks cover the rest.
    QList<QList<int>> many;
    for (int r = 0; r < 24; ++r) {
        QList<int> result;
        for (int s = 0; s < 9; ++s)
            result << (r * 37 + s * 53) % 103;
        many << result;
    }
    QTest::newRow("many results, crowded") << many << QList<QPoint>{{0, 0}} << QList<QPoint>{} << QSize();
}

// Drawn marks never overlap, each stands above its own bar within its top face, no nearer bar
// stands over one, and each shows its plate in the picture.
void ResultsTest::dynamicsChartMarks()
{
    QFETCH(QList<QList<int>>, results);
    QFETCH(QList<QPoint>, drawn);
    QFETCH(QList<QPoint>, leftOut);
    QFETCH(QSize, size);
    DynamicsChart chart;
    // An empty size in the data means the chart's own preferred size.
    chart.resize(size.isEmpty() ? chart.sizeHint() : size);
    std::vector<DynamicsChart::Record> records;
    for (const QList<int>& result : results) {
        // Each Record starts zeroed and takes the nine values of its row in order.
        DynamicsChart::Record record{};
        std::copy(result.begin(), result.end(), record.begin());
        records.push_back(record);
    }
    chart.setRecords(records);
    // The chart must be shown and exposed before grab gives a real picture.
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const QImage picture = chart.grab().toImage();
    for (int s = 0; s < 9; ++s)

        for (const QPoint& bar : drawn)
            QVERIFY2(!chart.markRect(bar.x(), bar.y()).isEmpty(),
                     qPrintable(QStringLiteral("s%1 at %2").arg(bar.x() + 1).arg(bar.y())));
    // These positions must have no mark: it gives way to a taller bar or to another mark.
    for (const QPoint& bar : leftOut)
        QVERIFY2(chart.markRect(bar.x(), bar.y()).isEmpty(),
                 qPrintable(QStringLiteral("s%1 at %2").arg(bar.x() + 1).arg(bar.y())));
    QList<QRectF> marks;
    // Every mark that is drawn, required or not, must keep the rules below.
    for (int n = 0; n < int(records.size()); ++n)
        for (int s = 0; s < 9; ++s) {
            const QRectF mark = chart.markRect(s, n);
            if (mark.isEmpty())
                continue;
            const QString what = QStringLiteral("mark of s%1 at %2").arg(s + 1).arg(n);
            // The bounding box of the bar's outline sets the horizontal span the mark must stay
            // within.
            const QRectF span = chart.barOutline(s, n).boundingRect();
            QVERIFY2(QRectF(chart.rect()).contains(mark), qPrintable(what));
            QVERIFY2(mark.left() >= span.left() && mark.right() <= span.right(), qPrintable(what));
            QVERIFY2(mark.bottom() <= chart.barRect(s, n).top(), qPrintable(what));
            for (const QRectF& other : marks)
                QVERIFY2(!other.intersects(mark), qPrintable(what));
            // Series with a lower index count as nearer: none of their bars, at any position, may
            // cover the mark.
            for (int nearer = 0; nearer < s; ++nearer)
                for (int m = 0; m < int(records.size()); ++m) {
                    QPainterPath bar;
                    bar.addPolygon(chart.barOutline(nearer, m));
                    QVERIFY2(!bar.intersects(mark), qPrintable(what + QStringLiteral(" under s%1").arg(nearer + 1)));
                }
            // Beside the text, inside the border: the plate, unless something covers the mark.
            const QPoint plate(int(mark.left() + 1.8), int(mark.center().y()));
            QCOMPARE(picture.pixelColor(plate), QColor(255, 255, 225));
            marks << mark;
        }
    // Optional marks may add to the required ones.
    QVERIFY(marks.size() >= drawn.size());
}

// The middle button drags the scene, the wheel zooms it around the cursor in a short
// animation, a double click returns to the start; "Сохранить" writes the view that is shown.
void ResultsTest::dynamicsChartView()
{
    TempDatabase db;
    const qint64 anna = db.addUser(QStringLiteral("Алексеева Анна"), "a");
    db.addResult(anna, "2026-01-10 10:00:00", {55, 66, 77, 88, 99, 44, 33, 22, 11});
    db.addResult(anna, "2026-02-10 10:00:00", {0, 79, 100, 101, 50, 49, 102, 80, 20});
    db.addResult(anna, "2026-03-10 10:00:00", {10, 20, 30, 40, 50, 60, 70, 80, 90});
    auto program = startAs(db, QStringLiteral("Алексеева Анна"), "a");
    DialogScript dialogs;
    const QDir dir(db.folder());
    inOwnResults([&](Form6& form) {
        withModal(
            refs::Form9, [&] { QTest::mouseClick(form.sBitBtn2, Qt::LeftButton); },
            [&] {
                DynamicsChart& chart = *refs::Form9->DBChart1;
                // Saves through the save button under the given name and loads the JPEG that comes
                // out; the size check sits in an inner lambda because QCOMPARE returns from its
                // function on failure, and this one returns an image.
                const auto save = [&](const QString& name) {
                    dialogs.fileNameNext(dir.filePath(name));
                    QTest::mouseClick(refs::Form9->sBitBtn1, Qt::LeftButton);
                    const QImage image(dir.filePath(name + QStringLiteral(".jpg")));
                    [&] { QCOMPARE(image.size(), chart.size()); }();
                    return image;
                };
                QCOMPARE(chart.viewScale(), 1.0);
                const QRectF start = chart.barRect(0, 1);
                // The picture at the start is the reference for the zoomed view and for the reset
                // one.
                const QImage startImage = save(QStringLiteral("start"));

                // A left drag leaves the view alone; a middle drag moves the scene with the mouse.
                const QPoint from = start.center().toPoint(), by(-90, -60);
                for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
                    QTest::mousePress(&chart, button, {}, from);
                    QTest::mouseMove(&chart, from + by / 2);
                    QTest::mouseMove(&chart, from + by);
                    QTest::mouseRelease(&chart, button, {}, from + by);
                }
                QCOMPARE(chart.viewOffset(), QPointF(by));
                QCOMPARE(chart.barRect(0, 1), start.translated(by));
                // The title stays in place while the scene moves.
                QCOMPARE(chart.titleRect().topLeft(), QPointF(35, 25)); // the title stays

                // One notch forward over the bar: it grows around the cursor, not at once.
                const QRectF dragged = chart.barRect(0, 1);
                const QPointF cursor = dragged.center();
                // One notch forward is an angle delta of 120, sent at the centre of the dragged
                // bar.
                QWheelEvent wheel(cursor, chart.mapToGlobal(cursor), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                                  false);
                QElapsedTimer clock;
                clock.start();
                QApplication::sendEvent(&chart, &wheel);
                QVERIFY(wheel.isAccepted());
                // Right after the event the scale has not reached 1.25: the zoom is animated, and
                // QTRY_COMPARE waits for it, 150 ms at least.
                QVERIFY(chart.viewScale() < 1.25);
                QTRY_COMPARE(chart.viewScale(), 1.25);
                QVERIFY(clock.elapsed() >= 150);
                // The bar has grown by the factor and its centre stayed under the cursor.
                QVERIFY(qAbs(chart.barRect(0, 1).width() - dragged.width() * 1.25) < 0.01);
                QVERIFY(QLineF(chart.barRect(0, 1).center(), cursor).length() < 0.01);
                QApplication::processEvents();

                // Marks that the drag and zoom carried out of the viewport are left out, not clamped.
                const QRectF viewport = chart.viewportRect();
                // The viewport leaves out title and legend, so marks inside it never cover them.
                QVERIFY(!viewport.intersects(chart.titleRect()) && !viewport.intersects(chart.legendRect()));
                int marks = 0;
                for (int n = 0; n < 3; ++n)
                    for (int s = 0; s < 9; ++s) {
                        const QRectF mark = chart.markRect(s, n);
                        // A mark is drawn only if it lies wholly inside the viewport; at least one
                        // still does.
                        QVERIFY(mark.isEmpty() || viewport.contains(mark));
                        marks += !mark.isEmpty();
                    }
                QVERIFY(marks > 0);

                const QImage zoomed = save(QStringLiteral("zoomed"));
                int differing = 0;
                // Every second pixel each way samples a quarter of the picture; more than one
                // sample in twenty must change grey level by over 40. For 1000 × 600 that is
                // 150000 samples and more than 7500 changes.
                for (int y = 0; y < zoomed.height(); y += 2)
                    for (int x = 0; x < zoomed.width(); x += 2)
                        differing += qAbs(qGray(zoomed.pixel(x, y)) - qGray(startImage.pixel(x, y))) > 40;
                QVERIFY2(differing > zoomed.width() * zoomed.height() / 4 / 20, qPrintable(QString::number(differing)));

                // A double click anywhere restores scale 1, no offset, the first bar position and
                // the same saved picture.
                QTest::mouseDClick(&chart, Qt::LeftButton, {}, QPoint(300, 300));
                QCOMPARE(chart.viewScale(), 1.0);
                QCOMPARE(chart.viewOffset(), QPointF());
                QCOMPARE(chart.barRect(0, 1), start);
                QCOMPARE(save(QStringLiteral("again")), startImage);
                refs::Form9->close();
            });
    });
    // None of the three saves raised an error.
    QCOMPARE(dialogs.texts(DialogScript::Kind::Error), QStringList());
}

void ResultsTest::savingCharts_data()
{
    QTest::addColumn<bool>("dynamics");    // the chart over time, else the chart of one result
    QTest::addColumn<QString>("typed");    // the name given in the save dialog; empty: cancelled
    QTest::addColumn<QString>("existing"); // a file there before, holding "keep me"
    QTest::addColumn<bool>("replace");     // the answer to the replace question
    QTest::addColumn<QString>("asked");    // the name the replace question names; empty: none
    QTest::addColumn<QString>("written");  // the JPEG written; empty: none
    QTest::addColumn<QString>("error");    // a part of the error shown; empty: none
    // clang-format off
    QTest::newRow("no extension: .jpg added")  << false << "график"      << ""           << false << ""           << "график.jpg" << "";
    QTest::newRow("ends in .jpg: not doubled") << false << "второй.jpg"  << ""           << false << ""           << "второй.jpg" << "";
    QTest::newRow("existing, not replaced")    << false << "старый.jpg"  << "старый.jpg" << false << "старый.jpg" << ""           << "";
    QTest::newRow("existing, replaced")        << false << "старый"      << "старый.jpg" << true  << "старый.jpg" << "старый.jpg" << "";
    // The typed name ends in another extension, so .jpg is added after it and the replace question
    // names the longer file.
    QTest::newRow("another extension: asked of the name written")
        << false << "рисунок.png" << "рисунок.png.jpg" << false << "рисунок.png.jpg" << "" << "";
    QTest::newRow("cancelled")                 << false << ""            << ""           << false << ""           << ""           << "";
    QTest::newRow("no such folder")            << false << "нет такой папки/график" << "" << false << ""          << ""           << "нет такой папки";
    QTest::newRow("chart over time")           << true  << "динамика"    << ""           << false << ""           << "динамика.jpg" << "";
    // clang-format on
}

void ResultsTest::savingCharts()
{
    QFETCH(bool, dynamics);
    QFETCH(QString, typed);
    QFETCH(QString, existing);
    QFETCH(bool, replace);
    QFETCH(QString, asked);
    QFETCH(QString, written);
    QFETCH(QString, error);
    TempDatabase db;
    const qint64 anna = db.addUser(QStringLiteral("Алексеева Анна"), "a");
    db.addResult(anna, "2026-01-10 10:00:00", {55, 66, 77, 88, 99, 44, 33, 22, 11});
    const QDir dir(db.folder());
    // Taken before the existing file is made, which is why that file is added to the expected list
    // below.
    const QStringList before = dir.entryList(QDir::Files);
    if (!existing.isEmpty()) {
        QFile file(dir.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    auto program = startAs(db, QStringLiteral("Алексеева Анна"), "a");
    DialogScript dialogs;
    if (!typed.isEmpty())
        dialogs.fileNameNext(dir.filePath(typed));
    // The answer is queued in every row but used only where a replace question comes.
    dialogs.answerNext(replace);

    // Presses "Сохранить" of the chart window; checks what was written against the chart's size.
    const auto save = [&](QPushButton* button, QWidget& chart) {
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(chart.window()->isVisible()); // the window stays, also after an error
        QCOMPARE(dialogs.texts(DialogScript::Kind::SaveFile), QStringList{"JPEG Image File (*.jpg)"});
        if (!written.isEmpty()) {
            QImageReader reader(dir.filePath(written));
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            // The JPEG has the pixel size of the chart widget.
            QCOMPARE(reader.size(), chart.size());
        }
    };
    inOwnResults([&](Form6& form) {
        // The chart over time opens its own window; otherwise the one-result chart opens through
        // chartOf.
        if (dynamics)
            withModal(
                refs::Form9, [&] { QTest::mouseClick(form.sBitBtn2, Qt::LeftButton); },
                [&] {
                    save(refs::Form9->sBitBtn1, *refs::Form9->DBChart1);
                    refs::Form9->close();
                });
        else
            chartOf(form.sBitBtn1, [&](Form8& window) { save(window.sBitBtn1, *window.Chart1); });
    });

    // A replace question, where asked, names the full path of the file that would be written, not
    // the name typed.
    QCOMPARE(dialogs.texts(DialogScript::Kind::ReplaceFile),
             asked.isEmpty() ? QStringList() : QStringList{dir.filePath(asked)});
    const QStringList errors = dialogs.texts(DialogScript::Kind::Error);
    QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
    // Nothing but the file written (and the one that was there) is in the folder.
    QStringList expected = before;
    // The folder must hold what was there, the existing file and the file written, each once.
    for (const QString& name : {existing, written})
        if (!name.isEmpty() && !expected.contains(name))
            expected << name;
    QStringList after = dir.entryList(QDir::Files);
    expected.sort();
    after.sort();
    QCOMPARE(after, expected);
    // An existing file that was not replaced keeps its bytes.
    if (!existing.isEmpty() && existing != written) {
        QFile kept(dir.filePath(existing));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep me"));
    }
}

PEDASSESS_TEST_MAIN(ResultsTest)
#include "test_results.moc"
