// Renders every window to PNG files (PEDASSESS_SCREENSHOTS, else ./screenshots) so that a
// person can look at them, and checks that no label or button cuts its text.

#include "admin/Unit5.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/draftwriter.h"
#include "data/passwords.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "kit/appstyle.h"
#include "kit/documentbutton.h"
#include "kit/lookupcombobox.h"
#include "model/catalogue.h"
#include "model/places.h"
#include "model/scoring.h"
#include "questionnaire/Unit4.h"
#include "questionnaire/sectionpage.h"
#include "results/Unit6.h"
#include "results/Unit7.h"
#include "results/Unit8.h"
#include "results/Unit9.h"
#include "results/dynamicschart.h"
#include "results/report.h"
#include "results/resultgrid.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QtTest>

namespace {

// The folder is created on every call, and the result of mkpath is not checked: if creation fails,
// it shows up later when a PNG or PDF save fails. report() calls this many times, so each call
// repeats the environment lookup and the mkpath.
QString outputFolder()
{
    const QString folder = qEnvironmentVariableIsSet("PEDASSESS_SCREENSHOTS")
                               ? qEnvironmentVariable("PEDASSESS_SCREENSHOTS")
                               : QDir::current().filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    return folder;
}

// Labels and buttons whose text needs more room than they have.
QStringList clippedTexts(QWidget& window)
{
    // Collects one "objectName: text" entry per clipped widget; an empty list means everything
    // fits.
    QStringList clipped;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty())
            continue;
        // Wrapped labels are checked for height only, at their current width: the 0 width never
        // exceeds label->width(). Unwrapped labels need their full sizeHint in both directions.
        const QSize need = label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
        // This also catches a label that is wide enough but placed partly outside its parent's
        // rectangle, where the parent would cut it off.
        const bool inside = label->parentWidget()->rect().contains(label->geometry());
        if (need.width() > label->width() || need.height() > label->height() || !inside)
            clipped << label->objectName() + QStringLiteral(": ") + label->text();
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // Buttons have no size hint check. The need is estimated as text advance, plus icon width
        // and 4 px of spacing, plus 8 px of margin. For example, 100 px of text with a 16 px icon
        // needs 100 + 20 + 8 = 128, so a 120 px button is reported.
        const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int need = button->fontMetrics().horizontalAdvance(button->text()) + iconWidth + 8;
        if (button->isVisibleTo(&window) && !button->text().isEmpty() && need > button->width())
            clipped << button->objectName() + QStringLiteral(": ") + button->text();
    }
    return clipped;
}

void shoot(QWidget& window, const QString& name)
{
    // The order matters. The window must be exposed and pending events (layouts, resizes)
    // processed before grab(), or the image and the geometry checks would see a half-laid-out
    // window.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const QString file = QDir(outputFolder()).filePath(name + QStringLiteral(".png"));
    // The PNG is saved before the clipping check, so a failing window still leaves its picture for
    // a person to inspect. A failed QVERIFY returns from this helper only; the calling slot goes
    // on to the next window.
    QVERIFY(window.grab().save(file));
    const QStringList clipped = clippedTexts(window);
    QVERIFY2(clipped.isEmpty(), qPrintable(name + QStringLiteral(": ") + clipped.join(QStringLiteral("; "))));
}

} // namespace

// QtTest runs each private slot as a separate test function, in declaration order.
class ScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void everyWindow();
    void charts();
    void wrappedOptions();
    void report();
};

void ScreenshotTest::everyWindow()
{
    TempDatabase db;
    const qint64 anna = db.addUser(QStringLiteral("Алексеева Анна Сергеевна"), passwords::hash(QStringLiteral("a")), 2);
    const qint64 kate = db.addUser(QStringLiteral("Константинопольская Екатерина Александровна"),
                                   passwords::hash(QStringLiteral("k")), 1);
    // Results of two teachers over a year, rising slowly.
    for (int r = 0; r < 7; ++r) {
        // One result per teacher per round. Example: r=0, s=3 gives kate 35 + 0 + 21 % 20 = 36 and
        // anna 60 + 0 + 15 % 25 = 75. At r=6, s=2, kate gets 35 + 48 + 14 = 97, under the cap.
        QList<int> kateResult, annaResult;
        for (int s = 0; s < 9; ++s) {
            kateResult << std::min(100, 35 + r * 8 + (s * 7) % 20);
            annaResult << std::min(101, 60 + r * 4 + (s * 5) % 25);
        }
        // Rounds are 45 days apart, and the time part repeats the round digit, so r=2 gives "
        // 12:22:02".
        const QString dat =
            QDate(2025, 9, 1).addDays(r * 45).toString(Qt::ISODate) + QStringLiteral(" 1%1:2%1:0%1").arg(r);
        db.addResult(kate, dat, kateResult);
        // Only the first four rounds get a result for anna, so kate ends with seven stored results
        // and anna with four.
        if (r < 4)
            db.addResult(anna, dat, annaResult);
    }
    Program program(db.path(), db.password());
    // Ending the program is made to do nothing here, so the test can keep driving windows after
    // it.
    program.onEnd = [] {};

    // The login window is shot before anyone logs in, then closed; loginWith drives the login
    // itself.
    shoot(*refs::Form3, QStringLiteral("Form3-login"));
    refs::Form3->close();
    QVERIFY(loginWith(program, [](Form3& form) {
        form.sDBLookupComboBox1->setCurrentIndex(1);
        typeText(form.sEdit1, QStringLiteral("k"));
        QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
    }));

    Form1& main = *refs::Form1;
    // One shot per top-level tab, named from 1 rather than from the 0-based index.
    for (int block = 0; block < main.sPageControl1->count(); ++block) {
        main.sPageControl1->setCurrentIndex(block);
        shoot(main, QStringLiteral("Form1-block%1").arg(block + 1));
    }
    // A tick saved: the status bar's texts, when and how many, have room.
    tick(main, 1, 0);
    // Flushing forces the pending draft write now, so the "saved" text appears in the first status
    // panel; QTRY_VERIFY polls until it does.
    main.draftWriter()->flush();
    QTRY_VERIFY(main.statusPanels[0]->text().startsWith(QStringLiteral("Сохранено в ")));
    shoot(main, QStringLiteral("Form1-saved"));
    main.sPageControl1->setCurrentIndex(0);

    // The result window with every kind of verdict, the longest included.
    Form4& result = *refs::Form4;
    // The band of each section comes from its points against its maximum. Block totals are
    // consecutive triples: 95 + 31 + 3 = 129, 103 + 22 + 0 = 125 and 94 + 20 + 10 = 124.
    const int points[9] = {95, 31, 3, 103, 22, 0, 94, 20, 10};
    const int maxima[9] = {119, 31, 36, 102, 43, 21, 92, 25, 21};
    for (int s = 0; s < 9; ++s) {
        result.setSectionPoints(s, points[s]);
        result.setSectionVerdict(s, verdict(bandOf(points[s], maxima[s])));
    }
    for (int b = 0; b < 3; ++b)
        result.setBlockTotal(b, points[3 * b] + points[3 * b + 1] + points[3 * b + 2]);

    // The result windows over real rows, as their menu commands fill them.
    Query& own = *refs::DataModule2->ADOQuery7;
    // Kate's own results are opened and the second row selected, as the own-results window would
    // do. The chart window is modal, so it is shot and closed from inside withModal.
    own.setParams(params::user(kate));
    own.open();
    refs::DataModule2->ADOQuery8->requery();
    refs::Form6->sDBGrid1->selectRow(1);
    withModal(
        refs::Form8, [] { refs::Form6->sBitBtn1Click(); },
        [] {
            shoot(*refs::Form8, QStringLiteral("Form8-chart"));
            refs::Form8->close();
        });

    refs::Form5->sDBGrid1->selectRow(1); // the longest name in the name labels
    // Text is typed into this edit so the shot shows the field filled.
    refs::Form5->sEdit3->setText(QStringLiteral("секрет"));

    const QList<QPair<QWidget*, QString>> windows{{refs::Form4, QStringLiteral("Form4-result")},
                                                  {refs::Form5, QStringLiteral("Form5-users")},
                                                  {refs::Form6, QStringLiteral("Form6-own-results")},
                                                  {refs::Form7, QStringLiteral("Form7-statistics")},
                                                  {refs::Form9, QStringLiteral("Form9-dynamics")}};
    // Each window is hidden after its shot, so it does not stay open behind the next one.
    for (const auto& [window, name] : windows) {
        shoot(*window, name);
        window->hide();
    }
}

// Both charts of a result with a 0, a 79 and a 100 beside the band limits, and the dynamics
// chart again after a middle-button drag and a zoom.
void ScreenshotTest::charts()
{
    TempDatabase db;
    const qint64 kate = db.addUser(QStringLiteral("Константинопольская Екатерина Александровна"),
                                   passwords::hash(QStringLiteral("k")), 1);
    // Per the comment above, this result puts values beside the band limits; the other three rows
    // give the dynamics chart several points in time.
    db.addResult(kate, "2026-03-01 10:00:00", {0, 79, 100, 101, 49, 50, 102, 80, 35});
    db.addResult(kate, "2026-01-15 10:00:00", {64, 58, 71, 80, 45, 66, 90, 52, 77});
    db.addResult(kate, "2025-12-01 10:00:00", {40, 79, 33, 61, 50, 28, 70, 79, 49});
    db.addResult(kate, "2025-10-20 10:00:00", {22, 35, 18, 47, 30, 9, 55, 41, 26});
    Program program(db.path(), db.password());
    program.onEnd = [] {};
    Query& own = *refs::DataModule2->ADOQuery7;
    own.setParams(params::user(kate));
    own.open();
    refs::Form6->sDBGrid1->selectRow(0);
    withModal(
        refs::Form8, [] { refs::Form6->sBitBtn1Click(); },
        [] {
            shoot(*refs::Form8, QStringLiteral("Form8-marks"));
            refs::Form8->close();
        });

    Form9& dynamics = *refs::Form9;
    DynamicsChart& chart = *dynamics.DBChart1;
    shoot(dynamics, QStringLiteral("Form9-marks"));
    // The drag starts at the centre of bar (0, 1) and moves 120 px left and 60 px down with the
    // middle button held.
    const QPoint from = chart.barRect(0, 1).center().toPoint(), to = from + QPoint(-120, 60);
    QTest::mousePress(&chart, Qt::MiddleButton, {}, from);
    QTest::mouseMove(&chart, to);
    QTest::mouseRelease(&chart, Qt::MiddleButton, {}, to);
    // An angle delta of 240 equals two standard 120-unit wheel steps. The expected scale of 1.25 ×
    // 1.25 = 1.5625 means one factor of 1.25 per step.
    QWheelEvent wheel(to, chart.mapToGlobal(QPointF(to)), {}, {0, 240}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &wheel);
    QTRY_COMPARE(chart.viewScale(), 1.25 * 1.25);
    shoot(dynamics, QStringLiteral("Form9-scrolled-zoomed"));
    dynamics.hide();
}

// The pages with their longest, wrapped captions: line spacing, hanging indent, check box
// borders, the focus frame and the bold titles.
void ScreenshotTest::wrappedOptions()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна Сергеевна"), passwords::hash(QStringLiteral("a")), 2);
    const std::unique_ptr<Program> program =
        startAs(db, QStringLiteral("Алексеева Анна Сергеевна"), QStringLiteral("a"));
    Form1& main = *refs::Form1;
    main.activateWindow(); // where no window manager does (a bare X server)
    QVERIFY(QTest::qWaitForWindowActive(&main));
    shoot(main, QStringLiteral("Form1-s1-focus")); // the focus on the first option

    // Item 8 of s3 holds the longest captions; its second option ticked, its first focused.
    const Section& s3 = *QuestionnaireCatalogue::builtIn().sections()[2];
    // This yields the flat index of item 8's first option in s3: the option counts of items 1 to 7
    // are summed, because options() holds all of the section's boxes in one sequence.
    size_t first = 0;
    for (size_t i = 0; i < 7; ++i)
        first += s3.items[i].options.size();
    main.sPageControl2->setCurrentIndex(2);
    const std::vector<QCheckBox*>& boxes = main.sectionPages[2]->options();
    boxes[first + 1]->setChecked(true);
    boxes[first]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The box's grandparent is scrolled into view with zero margins, so the whole option row, not
    // just the check box, is visible in the shot.
    main.sScrollBox[2]->ensureWidgetVisible(boxes[first]->parentWidget()->parentWidget(), 0, 0);
    shoot(main, QStringLiteral("Form1-s3-wrapped"));
}

// The pages of a teacher's report as PNG files (pdftoppm), to look at: a result with its
// answers against an earlier one, every band, a long name and a plan over several pages.
void ScreenshotTest::report()
{
    TempDatabase db;
    const QString fio = QStringLiteral("Константинопольская Екатерина Александровна");
    const qint64 kate = db.addUser(fio, passwords::hash(QStringLiteral("k")), 1);
    db.addResult(kate, "2025-12-01 10:00:00", {40, 79, 33, 61, 50, 28, 70, 79, 49});
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    const auto sections = catalogue.sections();
    // Every third statement ticked, all of s8; s1's first item says it needs training.
    Ticks ticks;
    for (size_t s = 0; s < sections.size(); ++s) {
        // Sections with indices 7 and 3 are ticked throughout. Elsewhere, options with o % 3 == 0
        // are ticked, and index 4 also gets o % 3 == 1. For example, section 0 ticks 0, 3, 6 and
        // section 4 ticks 0, 1, 3, 4.
        ticks.bySection[s].assign(size_t(sections[s]->optionCount()), false);
        for (size_t o = 0; o < ticks.bySection[s].size(); ++o)
            ticks.bySection[s][o] = s == 7 || s == 3 || o % 3 == 0 || (s == 4 && o % 3 == 1);
    }
    ticks.bySection[0][8] = true;
    // The percentages and ticked places are stored together, and the returned row id is used to
    // read the stored result back below.
    const qint64 id =
        answers::storeWithResult(db.connection(), kate, storedPercentages(catalogue, sectionTotals(catalogue, ticks)),
                                 tickedPlaces(catalogue, ticks));
    Query row(db.connection(), QStringLiteral("select * from rez where id=:p1"));
    row.setParams(params::user(id));
    row.open();
    StoredResult result = storedResultAt(row, 0);
    // The name is set on the stored result before the report is built from it.
    result.fio = fio;

    const QString pdf = QDir(outputFolder()).filePath(QStringLiteral("report.pdf"));
    writePdf(reportDocument(loadReport(db.connection(), result)), pdf);
    // Page images from an earlier run are removed first; otherwise the page count and checks below
    // would include stale files.
    for (const QString& old : QDir(outputFolder()).entryList({QStringLiteral("report-*.png")}))
        QFile::remove(QDir(outputFolder()).filePath(old));
    QProcess pdftoppm;
    // pdftoppm renders each PDF page at 110 dpi to report-N.png, with the numbering added by the
    // tool.
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("110"), QStringLiteral("-png"),
                                                pdf, QDir(outputFolder()).filePath(QStringLiteral("report"))});
    QVERIFY(pdftoppm.waitForFinished(60000));
    QCOMPARE(pdftoppm.exitCode(), 0);
    const QStringList pages = QDir(outputFolder()).entryList({QStringLiteral("report-*.png")});
    QVERIFY(pages.size() >= 2);
    for (const QString& page : pages) {
        const QImage image(QDir(outputFolder()).filePath(page));
        QVERIFY(!image.isNull());
        // 210 mm at 110 dpi is 210 / 25.4 × 110 ≈ 909.4 px, so each page must be 909 or 910 px
        // wide.
        QVERIFY(qAbs(image.width() - 210 / 25.4 * 110) < 1); // A4 at 110 dpi
    }
}

PEDASSESS_TEST_MAIN(ScreenshotTest)
#include "test_screenshots.moc"
