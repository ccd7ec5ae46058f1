// The keyboard: where Tab goes in every window, Tab leaving the grids, and Enter on a
// question that would lose work.

#include "admin/Unit5.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/passwords.h"
#include "kit/dialogs.h"
#include "kit/querygrid.h"
#include "questionnaire/Unit4.h"
#include "results/Unit6.h"
#include "results/Unit7.h"
#include "results/Unit8.h"
#include "results/Unit9.h"
#include "testsupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

// A control's name; an unnamed one (a tab bar, an option's box) by its kind within the
// nearest named control around it.
QString nameOf(const QWidget* control)
{
    // Names starting with "qt_" count as unnamed, so helper widgets that Qt names internally are
    // described through the named control around them, as in "sPageControl1/QTabBar".
    const auto named = [](const QWidget* w) {
        return !w->objectName().isEmpty() && !w->objectName().startsWith("qt_");
    };
    // A null control gives an empty string, so a walk where nothing has focus still records an
    // entry.
    if (!control || named(control))
        return control ? control->objectName() : QString();
    const QWidget* around = control->parentWidget();
    while (around && !named(around))
        around = around->parentWidget();
    // With no named control anywhere above, the result is just a slash followed by the class name.
    return (around ? around->objectName() : QString()) + QLatin1Char('/') + control->metaObject()->className();
}

// The names of the controls that get the focus, one Tab (or Shift+Tab) after another.
QStringList tabWalk(QWidget& window, const QString& start, int presses, Qt::KeyboardModifiers modifiers = {})
{
    // findChild searches all descendants, so the start control may sit inside nested containers.
    QWidget* first = window.findChild<QWidget*>(start);
    if (!first)
        return {QStringLiteral("no control ") + start};
    // Key clicks move focus only in an active window. When the window cannot be activated, the
    // walk returns the reason as its only entry instead of failing here, so the comparison in
    // tabOrder prints it.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return {QStringLiteral("the window is not active")};
    // TabFocusReason makes the start control react as it would when reached by Tab.
    first->setFocus(Qt::TabFocusReason);
    QStringList names{nameOf(QApplication::focusWidget())};
    // The loop stops early if no control has focus, which leaves a shorter list that fails the
    // comparison. With 7 presses the list holds 8 names, the start first.
    for (int i = 0; i < presses && QApplication::focusWidget(); ++i) {
        // Each click goes to whichever control has focus at that moment, so a control that handles
        // Tab itself, such as a grid, decides where focus goes next.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        names << nameOf(QApplication::focusWidget());
    }
    return names;
}

// Opens a window as its menu command or button does and runs `inside` while it is up.
void whileShown(const QString& window, const std::function<void(QWidget&)>& inside)
{
    // run opens the widget with open, runs inside while the widget is modal, and then hides it.
    const auto run = [&](QWidget* widget, const std::function<void()>& open) {
        withModal(widget, open, [&] {
            inside(*widget);
            widget->hide();
        });
    };
    // The two chart windows are opened from buttons on the own-results window. That window is
    // opened first, the chart is opened by a mouse click on the given button, and then the chart
    // is hidden before the own-results window.
    const auto fromOwnResults = [&](QWidget* chart, QPushButton* Form6::*button) {
        withModal(
            refs::Form6, [] { refs::Form1->d1->trigger(); },
            [&] {
                run(chart, [&] { QTest::mouseClick(refs::Form6->*button, Qt::LeftButton); });
                refs::Form6->hide();
            });
    };
    // Form1 is already up once the program has started, so it goes straight to inside without
    // being opened. There is no branch for Form3, because tabOrder handles it before calling this.
    if (window == QLatin1String("Form5"))
        run(refs::Form5, [] { refs::Form1->N1->trigger(); });
    else if (window == QLatin1String("Form6"))
        run(refs::Form6, [] { refs::Form1->d1->trigger(); });
    else if (window == QLatin1String("Form7"))
        run(refs::Form7, [] { refs::Form1->N3->trigger(); });
    else if (window == QLatin1String("Form1"))
        inside(*refs::Form1);
    else if (window == QLatin1String("Form4"))
        run(refs::Form4, [] { refs::Form4->exec(); });
    else if (window == QLatin1String("Form8"))
        fromOwnResults(refs::Form8, &Form6::sBitBtn1);
    else if (window == QLatin1String("Form9"))
        fromOwnResults(refs::Form9, &Form6::sBitBtn2);
    else
        QFAIL(qPrintable(QStringLiteral("no way to open ") + window));
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void tabOrder_data();
    void tabOrder();
    void tabLeavesTheGridAndArrowsMoveWithin();
    void questionsDefaultToNo();
};

void KeyboardTest::tabOrder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("sequence"); // the focus after each Tab, the start first
    // Every row except the main window's ends with its start control again. For the users window,
    // seven Tabs bring the focus back to the grid, which shows that the order wraps around.
    QTest::newRow("users") << "Form5"
                           << "sDBGrid1" << QStringList{"sDBGrid1", "sEdit1", "sEdit2",   "sBitBtn1",
                                                        "sBitBtn2", "sEdit3", "sBitBtn3", "sDBGrid1"};
    QTest::newRow("own results") << "Form6"
                                 << "sBitBtn1"
                                 << QStringList{"sBitBtn1", "sBitBtn2", "sBitBtn3", "sBitBtn4", "sDBGrid1", "sBitBtn1"};
    QTest::newRow("statistics") << "Form7"
                                << "sEdit1"
                                << QStringList{"sEdit1", "sBitBtn3", "sBitBtn2", "sBitBtn4", "sDBGrid1", "sEdit1"};
    // This row stops inside the scroll box, where two unnamed checkboxes both show as
    // "sScrollBox1/QCheckBox".
    QTest::newRow("main window") << "Form1"
                                 << "sBitBtn1"
                                 << QStringList{"sBitBtn1",    "sPageControl1/QTabBar", "sPageControl2/QTabBar",
                                                "sScrollBox1", "sScrollBox1/QCheckBox", "sScrollBox1/QCheckBox"};
    QTest::newRow("result") << "Form4"
                            << "sBitBtn1" << QStringList{"sBitBtn1", "sBitBtn2", "sBitBtn1"};
    QTest::newRow("chart of one result") << "Form8"
                                         << "sBitBtn1" << QStringList{"sBitBtn1", "Chart1", "sBitBtn1"};
    QTest::newRow("chart over time") << "Form9"
                                     << "sBitBtn1" << QStringList{"sBitBtn1", "sBitBtn1"};
    QTest::newRow("login") << "Form3"
                           << "sBitBtn1"
                           << QStringList{"sBitBtn1", "sBitBtn2", "sDBLookupComboBox1", "sEdit1", "sBitBtn1"};
}

void KeyboardTest::tabOrder()
{
    QFETCH(QString, window);
    QFETCH(QString, start);
    QFETCH(QStringList, sequence);
    TempDatabase db;
    // The role value 2 and one stored result give the result windows a row to show.
    const qint64 admin = db.addUser(QStringLiteral("Администратор"), passwords::hash(QStringLiteral("adm")), 2);
    db.addResult(admin, QStringLiteral("2026-01-10 10:00:00"), {50, 60, 70, 80, 90, 40, 30, 20, 10});
    // The number of presses is one less than the list length, because the list begins with the
    // start control before any Tab.
    const auto walk = [&](QWidget& shown) { QCOMPARE(tabWalk(shown, start, int(sequence.size()) - 1), sequence); };
    // The login window appears before anyone has logged in. It is therefore walked through
    // loginWith, using a Program built from the database path and password, rather than through
    // startAs.
    if (window == QLatin1String("Form3")) {
        Program program(db.path(), db.password());
        loginWith(program, [&](Form3& form) { walk(form); });
        return;
    }
    // program is kept until the end of the test so that its windows stay alive during the walk.
    auto program = startAs(db, QStringLiteral("Администратор"), QStringLiteral("adm"));
    whileShown(window, walk);
}

// In a grid the arrow keys move the highlighted row; Tab, Shift+Tab and Ctrl+Tab leave the
// grid and leave the highlighted row where it was.
void KeyboardTest::tabLeavesTheGridAndArrowsMoveWithin()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Администратор"), passwords::hash(QStringLiteral("adm")), 2);
    db.addUser(QStringLiteral("Борисова Вера"), QStringLiteral("b"));
    db.addUser(QStringLiteral("Васильева Вера"), QStringLiteral("v"));
    auto program = startAs(db, QStringLiteral("Администратор"), QStringLiteral("adm"));
    whileShown(QStringLiteral("Form5"), [](QWidget& shown) {
        auto& form = static_cast<Form5&>(shown);
        QueryGrid& grid = *form.sDBGrid1;
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The focus is placed on the grid before the arrow key, so the Down click reaches it as a
        // focused control would.
        grid.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&grid, Qt::Key_Down);
        // One Down arrow from the starting row must select the second user added, whose name
        // sLabel5 then shows. The same text is checked after each Tab below.
        QCOMPARE(form.sLabel5->text(), QStringLiteral("Борисова Вера"));
        // Focus goes back to the grid before each of the plain, Shift and Ctrl presses, so every
        // press starts inside the grid.
        for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                      Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            grid.setFocus(Qt::TabFocusReason);
            QTest::keyClick(&grid, Qt::Key_Tab, modifiers);
            // The message gives the modifier flags as a number, which identifies the press that
            // failed.
            QVERIFY2(QApplication::focusWidget() != &grid, qPrintable(QString::number(modifiers.toInt())));
            QCOMPARE(form.sLabel5->text(), QStringLiteral("Борисова Вера"));
        }
    });
}

// Every question's Yes loses work or data: Enter and Escape answer No.
void KeyboardTest::questionsDefaultToNo()
{
    // Return and keypad Enter are separate keys, so both are checked.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // A fresh box is built on each pass, so a button clicked on an earlier pass cannot carry
        // over.
        const auto box = Dialogs::questionBox(nullptr, QStringLiteral("Вы уверены, что хотите выйти?"));
        QCOMPARE(box->text(), QStringLiteral("Вы уверены, что хотите выйти?"));
        box->show();
        // The test waits until the box is exposed, so the key reaches a box that is actually on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QTest::keyClick(box.get(), Qt::Key(key));
        // clickedButton tells which answer the key chose; it must be the No button.
        QCOMPARE(box->clickedButton(), box->button(QMessageBox::No));
    }
}

PEDASSESS_TEST_MAIN(KeyboardTest)
#include "test_keyboard.moc"
