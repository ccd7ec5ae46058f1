#pragma once

#include <QDialog>

// A fixed-size window with a small caption bar and only a close button, centred on the
// screen whenever it is shown. Closing it only hides it.
class ToolWindow : public QDialog {
    Q_OBJECT
public:
    ToolWindow(const QString& caption, int clientWidth, int clientHeight, int fontPixels, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

// Places a top-level window in the centre of the screen it is on.
void centreOnScreen(QWidget& window);
