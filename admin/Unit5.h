#pragma once

#include "app/toolwindow.h"

// The users window: lists, adds and deletes users.
class Form5 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form5(QWidget* parent = nullptr);
};
