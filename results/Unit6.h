#pragma once

#include "app/toolwindow.h"

// The own results window: the logged-in user's results, newest first.
class Form6 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form6(QWidget* parent = nullptr);
};
