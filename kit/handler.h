#pragma once

#include "data/dberror.h"
#include "kit/dialogs.h"

#include <QObject>
#include <exception>
#include <functional>
#include <type_traits>

class QWidget;

// Runs the body of an event handler. An error of the data layer or the file system skips
// the rest of the handler and shows its text (a database error: its sentence, the engine's
// text beneath); the program goes on. No exception may cross Qt's event loop. Returns false
// when the body failed.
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
        // Any other error: its first line for the person, the rest (the system's words) beneath.
        const QString text = QString::fromUtf8(e.what());
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        Dialogs::error(parent, text.left(lineEnd), lineEnd < 0 ? QString() : text.mid(lineEnd + 1));
        return false;
    }
}

// Connects a signal to a window's handler through guarded(): whatever the handler throws is
// shown over the window and never reaches Qt's event loop. The windows connect every signal
// this way, so that no handler can be left unguarded by forgetting. The handler is a member
// of the window or any callable, taking the signal's arguments or none.
template <typename Sender, typename Signal, typename Window, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Window* window, Handler handler)
{
    return QObject::connect(sender, signal, window, [window, handler](auto&&... args) {
        guarded(window, [&] {
            if constexpr (std::is_invocable_v<Handler, Window*, decltype(args)...>)
                std::invoke(handler, window, std::forward<decltype(args)>(args)...);
            else if constexpr (std::is_invocable_v<Handler, Window*>)
                std::invoke(handler, window);
            else if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
                std::invoke(handler, std::forward<decltype(args)>(args)...);
            else
                std::invoke(handler);
        });
    });
}
