// Small screens (a school laptop's 1366 x 768; a netbook's 1024 x 600, run as a test of its
// own): every window lies wholly on the screen, and every control a person works with can be
// brought into view; a window larger than the room keeps its content's size and scrolls.

#include "admin/Unit5.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/passwords.h"
#include "questionnaire/Unit4.h"
#include "questionnaire/sectionpage.h"
#include "results/Unit6.h"
#include "results/Unit7.h"
#include "results/Unit8.h"
#include "results/Unit9.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

QString describe(const QRect& r)
{
    return QStringLiteral("%1 x %2 at %3, %4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The scroll area nearest above a control, if any.
QScrollArea* scrollAreaOf(QWidget& control)
{
    for (QWidget* w = control.parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
            area && area->widget() == w)
            return area;
    return nullptr;
}

// Shows the window and checks it lies on the screen and every button, field and list in it
// can be scrolled into view (the controls of the questionnaire's pages scroll with their page).
void expectFitting(QWidget& window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Framed as a desktop frames it, with a caption bar (the offscreen platform draws almost none).
    const QRect framed = window.geometry().adjusted(-4, -30, 4, 4);
    QVERIFY2(window.screen()->availableGeometry().contains(framed),
             qPrintable(window.objectName() + QStringLiteral(": ") + describe(framed)));
    for (QWidget* control : window.findChildren<QWidget*>()) {
        const bool operated = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)
                              || qobject_cast<QComboBox*>(control);
        if (!operated || !control->isVisibleTo(&window))
            continue;
        QScrollArea* area = scrollAreaOf(*control);
        if (area && area->objectName() != QLatin1String("screenFitArea"))
            continue; // a page's option: its page scrolls to it
        if (area)
            area->ensureWidgetVisible(control, 0, 0);
        const QRect at(control->mapTo(&window, QPoint(0, 0)), control->size());
        QVERIFY2(window.rect().contains(at), qPrintable(window.objectName() + QStringLiteral(": ")
                                                        + control->objectName() + QStringLiteral(" ") + describe(at)));
    }
}

} // namespace

class SmallScreenTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindow();
    void otherWindows();
};

void SmallScreenTest::mainWindow()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), passwords::hash(QStringLiteral("a")), 2);
    auto program = startAs(db, QStringLiteral("Алексеева Анна"), QStringLiteral("a"));
    Form1& main = *refs::Form1;
    expectFitting(main);
    // Where the window's width fits, a page lies wholly inside it; anyway, the page's last
    // option scrolls into view.
    QScrollArea& page = *main.sScrollBox[0];
    auto* whole = main.findChild<QScrollArea*>(QStringLiteral("screenFitArea"));
    if (!whole)
        QVERIFY(main.rect().contains(QRect(page.mapTo(&main, QPoint(0, 0)), page.size())));
    QWidget* last = main.sectionPages[0]->options().back();
    page.ensureWidgetVisible(last);
    if (whole)
        whole->ensureWidgetVisible(last, 0, 0);
    QVERIFY(main.rect().contains(QRect(last->mapTo(&main, QPoint(0, 0)), last->size())));
    QVERIFY(main.grab().save(QDir(qEnvironmentVariable("PEDASSESS_SCREENSHOTS", QStringLiteral("screenshots")))
                                 .filePath(QStringLiteral("Form1-on-%1x%2.png")
                                               .arg(main.screen()->size().width())
                                               .arg(main.screen()->size().height()))));
}

void SmallScreenTest::otherWindows()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), passwords::hash(QStringLiteral("a")), 2);
    {
        Program program(db.path(), db.password());
        loginWith(program, [](Form3& form) { expectFitting(form); });
    }
    auto program = startAs(db, QStringLiteral("Алексеева Анна"), QStringLiteral("a"));
    const QList<QWidget*> windows{refs::Form4, refs::Form5, refs::Form6, refs::Form7, refs::Form8, refs::Form9};
    for (QWidget* window : windows) {
        expectFitting(*window);
        window->hide();
    }
}

PEDASSESS_TEST_MAIN_ON(SmallScreenTest, "laptop")
#include "test_smallscreen.moc"
