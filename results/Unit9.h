#pragma once

#include "app/toolwindow.h"

// The chart of all the user's results over time.
class Form9 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form9(QWidget* parent = nullptr);
};
