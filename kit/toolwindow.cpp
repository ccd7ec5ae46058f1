#include "kit/toolwindow.h"

#include "kit/appstyle.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

ToolWindow::ToolWindow(const QString& caption, int clientWidth, int clientHeight, int fontPixels, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(caption);
    setFixedSize(clientWidth, clientHeight);
    setFont(appstyle::tahoma(fontPixels));
    setModal(true);
}

void ToolWindow::showEvent(QShowEvent* event)
{
    fitOnScreen(*this);
    QDialog::showEvent(event);
}

namespace {

const char* const kScrollAreaName = "screenFitArea";

// The window manager's frame. Before a window is first mapped its size is not known yet, and
// some platforms report none: then a usual caption bar and border are assumed.
QMargins frameOf(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    const QMargins known = handle ? handle->frameMargins() : QMargins();
    const QMargins usual(4, 30, 4, 4);
    return {std::max(known.left(), usual.left()), std::max(known.top(), usual.top()),
            std::max(known.right(), usual.right()), std::max(known.bottom(), usual.bottom())};
}

// The window's widgets in the order Tab visits them.
QList<QWidget*> tabChain(QWidget& window)
{
    QList<QWidget*> chain;
    for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain())
        if (window.isAncestorOf(w))
            chain << w;
    return chain;
}

// Puts the window's content into a scroll area: a main window's central widget, or every
// child of a dialog (which places its controls at fixed positions), keeping the tab order.
QScrollArea& makeScrollable(QWidget& window)
{
    if (auto* area = window.findChild<QScrollArea*>(QLatin1String(kScrollAreaName), Qt::FindDirectChildrenOnly))
        return *area;
    auto* area = new QScrollArea;
    area->setObjectName(QLatin1String(kScrollAreaName));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    if (auto* main = qobject_cast<QMainWindow*>(&window)) {
        area->setWidget(main->takeCentralWidget());
        main->setCentralWidget(area);
        return *area;
    }
    const QList<QWidget*> chain = tabChain(window);
    auto* content = new QWidget;
    content->setFixedSize(window.size());
    for (QObject* child : window.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow())
            continue;
        const bool shown = !widget->isHidden();
        widget->setParent(content);
        widget->setVisible(shown);
    }
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    area->setParent(&window);
    area->setWidget(content);
    area->setGeometry(window.rect());
    area->show();
    return *area;
}

} // namespace

void fitOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize room = area.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize wanted = window.size();
    auto* main = qobject_cast<QMainWindow*>(&window);
    if (main && wanted.width() <= room.width() && wanted.height() > room.height()) {
        // The main window's pages scroll by themselves: its central widget only gets shorter.
        QWidget& central = *main->centralWidget();
        central.setFixedHeight(central.height() - (wanted.height() - room.height()));
        window.setFixedSize(wanted.width(), room.height());
    } else if (wanted.width() > room.width() || wanted.height() > room.height()) {
        QScrollArea& scroll = makeScrollable(window);
        // Room for the scroll bar that will show, where the screen has it.
        const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const QSize fitted(std::min(wanted.width() + (wanted.height() > room.height() ? bar : 0), room.width()),
                           std::min(wanted.height() + (wanted.width() > room.width() ? bar : 0), room.height()));
        window.setFixedSize(fitted);
        // A direction whose content fits shows no bar (Qt would show one at the exact fit).
        if (wanted.width() + bar <= room.width())
            scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (wanted.height() + bar <= room.height())
            scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (!main)
            scroll.setGeometry(window.rect());
    }
    // The client area goes where it lies inside the frame assumed; move() takes the corner of
    // the frame the platform knows of, which may be smaller or not yet known.
    const QSize outer = window.size() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QPoint client =
        area.topLeft() + QPoint(frame.left(), frame.top())
        + QPoint(std::max(0, (area.width() - outer.width()) / 2), std::max(0, (area.height() - outer.height()) / 2));
    window.move(client - (window.geometry().topLeft() - window.frameGeometry().topLeft()));
}
