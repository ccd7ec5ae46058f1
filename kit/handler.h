#pragma once

#include "kit/dialogs.h"

#include <exception>

class QWidget;

// Runs the body of an event handler. An error of the data layer or the file system skips
// the rest of the handler and shows its text; the program goes on. No exception may cross
// Qt's event loop. Returns false when the body failed.
template <typename Body>
bool guarded(QWidget* parent, Body&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        Dialogs::error(parent, QString::fromUtf8(e.what()));
        return false;
    }
}
