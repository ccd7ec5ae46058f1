// The self-assessment from login to the stored result: the main window's pages and tabs,
// ticking with the mouse and the keyboard, how legible the options are on the screen, the
// finish action, the result window and the end of the program.

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/storedresults.h"
#include "kit/appstyle.h"
#include "kit/dialogs.h"
#include "kit/lookupcombobox.h"
#include "questionnaire/Unit4.h"
#include "questionnaire/sectionpage.h"
#include "results/Unit6.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {

const QString kNot = QStringLiteral("Не владеете компетенцией, требуется повышение квалификации");
const QString kPartly =
    QStringLiteral("Частично владеете компетенцией, требуется повышение квалификации по узким вопросам");
const QString kMastered = QStringLiteral("Владеете компетенцией, не требуется повышение квалификации");

// A logged-in teacher with the main window on screen.
struct Session {
    TempDatabase db;
    qint64 userId = 0;
    DialogScript dialogs;
    std::unique_ptr<Program> program;
    int ends = 0;

    explicit Session(TempDatabase::Made made = TempDatabase::Made::Today) : db(TempDatabase::kPassword, made)
    {
        db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("a"), 2);
        userId = db.addUser(QStringLiteral("Борисова Вера"), QStringLiteral("b"), 1);
    }

    Form1& start()
    {
        program = std::make_unique<Program>(db.path(), db.password());
        program->onEnd = [this] { ++ends; };
        const bool ok = loginWith(*program, [](Form3& form) {
            typeText(form.sEdit1, QStringLiteral("b")); // the second user, without picking
            QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
        });
        if (!ok)
            qFatal("login failed");
        refs::Form1->show();
        if (!QTest::qWaitForWindowExposed(refs::Form1))
            qFatal("main window not shown");
        return *refs::Form1;
    }

    int storedRows() { return db.scalar(QStringLiteral("select count(*) from rez")).toInt(); }
};

struct ResultTexts {
    QStringList points, verdicts, blocks;
};

ResultTexts readResult(const Form4& form)
{
    ResultTexts texts;
    for (const QLabel* l : form.sectionPoints)
        texts.points << l->text();
    for (const QLabel* l : form.sectionVerdicts)
        texts.verdicts << l->text();
    for (const QLabel* l : form.blockTotals)
        texts.blocks << l->text();
    return texts;
}

// Presses "Завершить"; while the result window is up, reads it and closes it with `close`.
ResultTexts finish(Form1& main, const std::function<void(Form4&)>& close)
{
    ResultTexts texts;
    withModal(
        refs::Form4, [&] { QTest::mouseClick(main.sBitBtn1, Qt::LeftButton); },
        [&] {
            texts = readResult(*refs::Form4);
            close(*refs::Form4);
        });
    return texts;
}

// WCAG 2.1 contrast ratio of two colours.
double contrast(QColor a, QColor b)
{
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The number of pixels that differ between two images of one size outside `except`.
int differingPixels(const QImage& a, const QImage& b, const QRect& except)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!except.contains(x, y) && a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

} // namespace

class SelfAssessmentTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindowOpensOnTheFirstPages();
    void pagesKeepTicksAndPlaces();
    void wholeRoadToTheStoredResult();
    void nothingTickedStoresZeros();
    void failedStoreKeepsTheTicksAndTriesAgain();
    void resultWindowClosedByTitleBarEndsToo();
    void theAnswersAreStoredWithTheResult_data();
    void theAnswersAreStoredWithTheResult();
    void wrappedCaptionsHaveRoomAndAHangingIndent();
    void checkBoxesAndTheirFocusStandOut();
    void boldTitlesDrawEveryDiacritic();
};

void SelfAssessmentTest::mainWindowOpensOnTheFirstPages()
{
    Session s;
    Form1& main = s.start();
    QCOMPARE(main.windowTitle(),
             QStringLiteral("Оценка компетентности педагога на основе  профессионального стандарта"));
    QCOMPARE(main.centralWidget()->width(), 1018);
    QCOMPARE(main.sPageControl1->currentIndex(), 0);
    for (QTabWidget* aspects : {main.sPageControl2, main.sPageControl3, main.sPageControl4})
        QCOMPARE(aspects->currentIndex(), 0);
    QCOMPARE(main.sPageControl1->tabText(1), QStringLiteral("   II. ВОСПИТАТЕЛЬНАЯ ДЕЯТЕЛЬНОСТЬ   "));
    QCOMPARE(main.sPageControl4->tabText(2), QStringLiteral("   III.3. Необходимые знания   "));
    for (QScrollArea* page : main.sScrollBox)
        QCOMPARE(page->verticalScrollBar()->value(), 0);
    int options = 0;
    for (SectionPage* page : main.sectionPages) {
        options += int(page->options().size());
        for (QWidget* w : page->findChildren<QWidget*>())
            QVERIFY2(w->toolTip().isEmpty(), "no score may be shown, not even as a tooltip");
    }
    QCOMPARE(options, 403);
    // The keyboard starts on the first option of s1.
    main.activateWindow(); // where no window manager does (a bare X server)
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QCOMPARE(QApplication::focusWidget(), main.sectionPages[0]->options().front());
    // The option without a leading blank is shown without one, the others with theirs.
    const auto* caption = main.sectionPages[2]->options()[32]->parentWidget()->findChild<QLabel*>();
    QCOMPARE(caption->text(), QStringLiteral("Требуется повышение квалификации по данной области знания"));
    // Nothing saved yet, nothing ticked, and the third panel empty.
    QCOMPARE(main.statusPanels[0]->text(), QString());
    QCOMPARE(main.statusPanels[1]->text(), QStringLiteral("Отмечено: 0 из 403"));
    QCOMPARE(main.statusPanels[2]->text(), QString());
}

void SelfAssessmentTest::pagesKeepTicksAndPlaces()
{
    Session s;
    Form1& main = s.start();
    tick(main, 0, 88); // the last option of s1: the page scrolls to it
    const int scrolled = main.sScrollBox[0]->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    tick(main, 5, 0);
    tick(main, 7, 3);
    QCOMPARE(main.sPageControl3->currentIndex(), 2); // block II keeps aspect II.3
    main.sPageControl1->setCurrentIndex(1);
    QCOMPARE(main.sPageControl3->currentIndex(), 2);
    main.sPageControl1->setCurrentIndex(0);
    QCOMPARE(main.sScrollBox[0]->verticalScrollBar()->value(), scrolled);

    // A click on the caption toggles the box too.
    auto* row = qobject_cast<OptionRow*>(main.sectionPages[7]->options()[4]->parentWidget());
    QVERIFY(row);
    main.sPageControl1->setCurrentIndex(2);
    main.sPageControl4->setCurrentIndex(1);
    QTest::mouseClick(row->caption(), Qt::LeftButton);
    QVERIFY(row->box()->isChecked());
    QTest::mouseClick(row->caption(), Qt::LeftButton);
    QVERIFY(!row->box()->isChecked());

    // A menu window opened and closed, and the exit question answered No, keep every tick.
    withModal(
        refs::Form6, [&] { main.d1->trigger(); }, [] { refs::Form6->close(); });
    s.dialogs.answerNext(false);
    main.f1->trigger();
    QVERIFY(main.isVisible());
    QVERIFY(main.sectionPages[0]->options()[88]->isChecked());
    QVERIFY(main.sectionPages[5]->options()[0]->isChecked());
    QVERIFY(main.sectionPages[7]->options()[3]->isChecked());
    const std::vector<bool> untouched = main.sectionPages[1]->ticks();
    QCOMPARE(std::count(untouched.begin(), untouched.end(), true), 0);
}

void SelfAssessmentTest::wholeRoadToTheStoredResult()
{
    Session s;
    Form1& main = s.start();
    // s3: the first item's three options (2, 1, 0 points); s4: every option (103 points);
    // s8: every option (25 points, exactly the maximum).
    for (int o = 0; o < 3; ++o)
        tick(main, 2, o);
    for (int o = 0; o < 78; ++o)
        tick(main, 3, o);
    for (int o = 0; o < 25; ++o)
        tick(main, 7, o);

    const ResultTexts shown = finish(main, [](Form4& result) {
        QCOMPARE(result.windowTitle(), QStringLiteral("Результат"));
        QTest::mouseClick(result.sBitBtn1, Qt::LeftButton);
    });
    QCOMPARE(shown.points, QString("0 0 3 103 0 0 0 25 0").split(' '));
    QCOMPARE(shown.verdicts, (QStringList{kNot, kNot, kNot, kMastered, kNot, kNot, kNot, kMastered, kNot}));
    QCOMPARE(shown.blocks, QString("3 103 25").split(' '));
    QCOMPARE(s.ends, 1);
    QVERIFY(s.dialogs.texts(DialogScript::Kind::Question).isEmpty()); // no exit question on this road

    const Snapshot rows =
        s.db.connection().fetch(QStringLiteral("select id_user, s1, s2, s3, s4, s5, s6, s7, s8, s9, dat from rez"), {});
    QCOMPARE(rows.rowCount, 1);
    const QVariantList row = rows.row(0);
    QCOMPARE(row[0].toLongLong(), s.userId);
    QList<int> stored;
    for (int i = 1; i <= 9; ++i)
        stored << row[i].toInt();
    QCOMPARE(stored, (QList<int>{0, 0, 8, 101, 0, 0, 0, 100, 0}));
    QVERIFY(qAbs(row[10].toDateTime().secsTo(QDateTime::currentDateTime())) < 60);
}

void SelfAssessmentTest::nothingTickedStoresZeros()
{
    Session s;
    Form1& main = s.start();
    const ResultTexts shown = finish(main, [](Form4& result) { QTest::mouseClick(result.sBitBtn1, Qt::LeftButton); });
    QCOMPARE(shown.points, QStringList(9, QStringLiteral("0")));
    QCOMPARE(shown.verdicts, QStringList(9, kNot));
    QCOMPARE(shown.blocks, QStringList(3, QStringLiteral("0")));
    QCOMPARE(s.db.scalar(QStringLiteral("select s1+s2+s3+s4+s5+s6+s7+s8+s9 from rez")).toInt(), 0);
}

void SelfAssessmentTest::failedStoreKeepsTheTicksAndTriesAgain()
{
    Session s;
    // A results table that refuses every insert.
    s.db.connection().execute(QStringLiteral("drop table rez"), {});
    s.db.connection().execute(
        QStringLiteral("create table rez (id integer primary key, id_user integer check (id_user < "
                       "0), dat datetime "
                       "default (datetime('now','localtime')), s1, s2, s3, s4, s5, s6, s7, "
                       "s8, s9)"),
        {});
    Form1& main = s.start();
    for (int o = 0; o < 12; ++o)
        tick(main, 0, o);
    QTest::mouseClick(main.sBitBtn1, Qt::LeftButton); // returns at once: no result window
    QVERIFY(!refs::Form4->isVisible());
    QCOMPARE(s.dialogs.texts(DialogScript::Kind::Error).size(), 1);
    QVERIFY(s.dialogs.texts(DialogScript::Kind::Error).first().contains(QStringLiteral("CHECK constraint failed")));
    QCOMPARE(s.ends, 0);
    QVERIFY(main.isVisible());
    for (int o = 0; o < 12; ++o)
        QVERIFY(main.sectionPages[0]->options()[size_t(o)]->isChecked());

    // The table is mended meanwhile; one more tick, and the next press runs every step again.
    s.db.connection().execute(QStringLiteral("drop table rez"), {});
    s.db.connection().execute(
        QStringLiteral("create table rez (id integer primary key, id_user integer, dat datetime default "
                       "(datetime('now','localtime')), s1, s2, s3, s4, s5, s6, s7, s8, s9)"),
        {});
    tick(main, 8, 0);
    const ResultTexts second = finish(main, [](Form4& result) { QTest::mouseClick(result.sBitBtn1, Qt::LeftButton); });
    QCOMPARE(second.points[8], QStringLiteral("2"));
    QCOMPARE(s.ends, 1);
    QCOMPARE(s.storedRows(), 1);
    QCOMPARE(s.db.scalar(QStringLiteral("select s1 from rez")).toInt(), qRound(second.points[0].toInt() * 100.0 / 119));
}

void SelfAssessmentTest::resultWindowClosedByTitleBarEndsToo()
{
    Session s;
    Form1& main = s.start();
    const ResultTexts shown = finish(main, [](Form4& result) { result.close(); });
    QCOMPARE(shown.points.size(), 9);
    QCOMPARE(s.ends, 1);
    QCOMPARE(s.storedRows(), 1);
    QVERIFY(s.dialogs.shown().isEmpty());
}

void SelfAssessmentTest::theAnswersAreStoredWithTheResult_data()
{
    QTest::addColumn<bool>("olderFile");      // a file without the table of answers
    QTest::addColumn<bool>("answersRefused"); // a trigger refuses every answer
    QTest::newRow("today's file") << false << false;
    QTest::newRow("older file: the result alone, as before") << true << false;
    QTest::newRow("answers refused: neither the result nor any answer") << false << true;
}

void SelfAssessmentTest::theAnswersAreStoredWithTheResult()
{
    QFETCH(bool, olderFile);
    QFETCH(bool, answersRefused);
    Session s(olderFile ? TempDatabase::Made::BeforeAnswers : TempDatabase::Made::Today);
    if (answersRefused)
        s.db.connection().execute(QStringLiteral("create trigger refuse before insert on otvety begin "
                                                 "select raise(abort, 'ответы не принимаются'); end"),
                                  {});
    Form1& main = s.start();
    // s1: item 1's first and last statements; s3: item 2's second; s9: the very last.
    const QList<QPair<int, int>> ticked{{0, 0}, {0, 8}, {2, 4}, {8, 20}};
    for (const auto& [section, option] : ticked)
        tick(main, section, option);

    if (answersRefused) {
        QTest::mouseClick(main.sBitBtn1, Qt::LeftButton); // returns at once: no result window
        QVERIFY(!refs::Form4->isVisible());
        const QStringList errors = s.dialogs.texts(DialogScript::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("База данных отказалась принять изменение.")),
                 qPrintable(errors.first()));
        QVERIFY2(errors.first().contains(QStringLiteral("всё, что вы отметили и ввели, осталось на месте")),
                 qPrintable(errors.first()));
        QVERIFY2(errors.first().endsWith(QStringLiteral("\nответы не принимаются")), qPrintable(errors.first()));
        QCOMPARE(s.ends, 0);
        QCOMPARE(s.storedRows(), 0);
        QCOMPARE(s.db.scalar(QStringLiteral("select count(*) from otvety")).toInt(), 0);
        for (const auto& [section, option] : ticked)
            QVERIFY(main.sectionPages[size_t(section)]->options()[size_t(option)]->isChecked());
        return;
    }
    finish(main, [](Form4& result) { QTest::mouseClick(result.sBitBtn1, Qt::LeftButton); });
    QCOMPARE(s.ends, 1);
    QCOMPARE(s.storedRows(), 1);
    QCOMPARE(answers::tableExists(s.db.connection()), !olderFile);
    if (olderFile)
        return;
    const QVariant id = s.db.scalar(QStringLiteral("select id from rez"));
    const std::optional<std::vector<AnswerPlace>> stored = answers::of(s.db.connection(), id);
    QVERIFY(stored);
    QCOMPARE(*stored, (std::vector<AnswerPlace>{{"s1", 1, 1}, {"s1", 1, 9}, {"s3", 2, 2}, {"s9", 7, 3}}));
}

void SelfAssessmentTest::wrappedCaptionsHaveRoomAndAHangingIndent()
{
    Session s;
    Form1& main = s.start();
    int wrapped = 0;
    for (int section : {0, 2}) { // s3 holds the one caption without a leading blank
        main.sPageControl2->setCurrentIndex(section);
        QApplication::processEvents();
        for (QCheckBox* box : main.sectionPages[size_t(section)]->options()) {
            OptionCaption* caption = qobject_cast<OptionRow*>(box->parentWidget())->caption();
            const QList<QPointF> starts = caption->lineStarts();
            QCOMPARE(caption->height(), int(starts.size()) * caption->linePitch()); // no line cut off
            if (starts.size() < 2)
                continue;
            ++wrapped;
            const QString text = caption->text();
            QVERIFY2(starts[1].y() - starts[0].y() >= 1.25 * caption->fontMetrics().height(), qPrintable(text));
            QCOMPARE(caption->firstLetterX() > 0, text.startsWith(QLatin1Char(' ')));
            for (qsizetype i = 1; i < starts.size(); ++i)
                QVERIFY2(qFuzzyCompare(1 + starts[i].x(), 1 + caption->firstLetterX()), qPrintable(text));

            // On the screen: the ink of the second line begins where that of the first line's
            // first letter does (give or take the letters' own side bearings).
            const QImage image = caption->grab().toImage();
            const auto firstInk = [&](int line) {
                for (int x = 0; x < image.width(); ++x)
                    for (int y = line * caption->linePitch(); y < (line + 1) * caption->linePitch(); ++y)
                        if (qGray(image.pixel(x, y)) < 128)
                            return x;
                return -1;
            };
            QVERIFY2(qAbs(firstInk(0) - firstInk(1)) <= 2,
                     qPrintable(QStringLiteral("%1, %2: ").arg(firstInk(0)).arg(firstInk(1)) + text));
        }
    }
    QVERIFY(wrapped >= 10);
}

void SelfAssessmentTest::checkBoxesAndTheirFocusStandOut()
{
    Session s;
    Form1& main = s.start();
    main.activateWindow(); // where no window manager does (a bare X server)
    QVERIFY(QTest::qWaitForWindowActive(&main));
    const std::vector<QCheckBox*>& boxes = main.sectionPages[0]->options();
    auto* first = qobject_cast<OptionRow*>(boxes[0]->parentWidget());
    auto* second = qobject_cast<OptionRow*>(boxes[1]->parentWidget());
    // A widget's part of the window as it is on the screen.
    const auto shot = [&](QWidget* widget) {
        return main.grab(QRect(widget->mapTo(&main, QPoint(0, 0)), widget->size())).toImage();
    };

    // The border of an unfocused box against the page beside it, on all four sides.
    QStyleOptionButton option;
    option.initFrom(second->box());
    const QRect indicator = second->box()
                                ->style()
                                ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, second->box())
                                .translated(second->box()->pos());
    const QImage row = shot(second);
    const QColor page = row.pixelColor(1, indicator.center().y());
    for (const QPoint border :
         {QPoint(indicator.left(), indicator.center().y()), QPoint(indicator.right(), indicator.center().y()),
          QPoint(indicator.center().x(), indicator.top()), QPoint(indicator.center().x(), indicator.bottom())})
        QVERIFY2(contrast(row.pixelColor(border), page) >= 3.0,
                 qPrintable(QStringLiteral("%1:1").arg(contrast(row.pixelColor(border), page))));

    // The focused option's whole row is framed, not only its box; Tab takes the frame along.
    const QRect firstBox = first->box()->geometry();
    const QImage focused = shot(first);
    QTest::keyClick(boxes[0], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), boxes[1]);
    QVERIFY(differingPixels(focused, shot(first), firstBox) > first->width());
    QVERIFY(differingPixels(row, shot(second), second->box()->geometry()) > second->width());

    // A click on the caption ticks, a second one unticks; the box takes the focus.
    QTest::mouseClick(first->caption(), Qt::LeftButton);
    QVERIFY(first->box()->isChecked());
    QCOMPARE(QApplication::focusWidget(), boxes[0]);
    QTest::mouseClick(first->caption(), Qt::LeftButton);
    QVERIFY(!first->box()->isChecked());
    // Space ticks the focused box.
    QTest::keyClick(boxes[0], Qt::Key_Space);
    QVERIFY(first->box()->isChecked());
}

void SelfAssessmentTest::boldTitlesDrawEveryDiacritic()
{
    Session s;
    Form1& main = s.start();
    QFont title;
    for (const QLabel* label : main.sectionPages[0]->findChildren<QLabel*>())
        if (label->font().bold())
            title = label->font();
    QVERIFY(title.bold());
    QCOMPARE(title.pixelSize(), 16);

    // «занятий» against «занятии»: what only the first has is the breve, above the letter.
    const auto render = [&](const QString& word) {
        QImage image(120, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(title);
        painter.setPen(main.palette().color(QPalette::WindowText));
        painter.drawText(4, 22, word);
        return image;
    };
    const QImage withBreve = render(QStringLiteral("занятий")), without = render(QStringLiteral("занятии"));
    int top = without.height(); // the top of the letters' ink
    for (int y = 0; y < without.height() && top == without.height(); ++y)
        for (int x = 0; x < without.width(); ++x)
            if (qGray(without.pixel(x, y)) < 128)
                top = y;
    int dark = 0;
    for (int y = 0; y < top; ++y)
        for (int x = 0; x < withBreve.width(); ++x)
            if (qGray(withBreve.pixel(x, y)) < 128)
                ++dark;
    QVERIFY2(dark >= 3, qPrintable(QStringLiteral("%1 dark pixels of the breve").arg(dark)));
}

PEDASSESS_TEST_MAIN(SelfAssessmentTest)
#include "test_selfassessment.moc"
