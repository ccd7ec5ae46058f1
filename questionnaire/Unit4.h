#pragma once

#include "app/toolwindow.h"

// The result window: points and verdicts of one finished questionnaire. Any close of it
// ends the program.
class Form4 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form4(QWidget* parent = nullptr);

    // Asks the application to end and lets the window close.
    void FormCloseQuery();

protected:
    void closeEvent(QCloseEvent* event) override;
};
