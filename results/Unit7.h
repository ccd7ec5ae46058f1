#pragma once

#include "app/toolwindow.h"

// The statistics window: everybody's results, narrowed by a name.
class Form7 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form7(QWidget* parent = nullptr);
};
