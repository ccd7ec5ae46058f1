#pragma once

#include "data/dberror.h"
#include "kit/dialogs.h"

#include <exception>

class QWidget;

// Runs the body of an event handler. An error of the data layer or the file system skips
// the rest of the handler and shows its text (a database error: its sentence, the engine's
// text beneath); the program goes on. No exception may cross
// Qt's event loop. Returns false when the body failed.
template <typename Body>
bool guarded(QWidget* parent, Body&& body)
{
    try {
        body();
        return true;
    } catch (const DbError& e) {
        Dialogs::error(parent, e.sentence(DbError::Phase::Running), e.engineText());
        return false;
    } catch (const std::exception& e) {
        Dialogs::error(parent, QString::fromUtf8(e.what()));
        return false;
    }
}
