#pragma once

#include <QDialog>

// A fixed-size window with a small caption bar and only a close button, centred on the
// screen whenever it is shown (see fitOnScreen). Closing it only hides it.
class ToolWindow : public QDialog {
    Q_OBJECT
public:
    ToolWindow(const QString& caption, int clientWidth, int clientHeight, int fontPixels, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

// Fits a fixed-size top-level window into the available area of its screen and centres it
// there. Where the area is smaller than the window, frame included, the window takes the
// area and its content scrolls (once made so, it stays so): a main window whose width fits
// only gets shorter, its pages scrolling by themselves. Elsewhere its size is kept.
void fitOnScreen(QWidget& window);
