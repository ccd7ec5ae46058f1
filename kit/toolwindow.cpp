#include "kit/toolwindow.h"

#include "kit/appstyle.h"

#include <QGuiApplication>
#include <QScreen>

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
    centreOnScreen(*this);
    QDialog::showEvent(event);
}

void centreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}
