#pragma once

#include "app/toolwindow.h"

// The chart of one result against the 80 % and 50 % lines.
class Form8 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form8(QWidget* parent = nullptr);
};
