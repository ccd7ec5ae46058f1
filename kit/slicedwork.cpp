#include "kit/slicedwork.h"

#include <QTimerEvent>

SlicedWork::SlicedWork(QObject* parent, Begin begin) : QObject(parent), started_(begin == Begin::AtOnce)
{
}

void SlicedWork::add(std::function<void()> step)
{
    steps_.push_back(std::move(step));
    resume();
}

void SlicedWork::start()
{
    started_ = true;
    resume();
}

void SlicedWork::resume()
{
    if (started_ && !steps_.empty() && !timer_.isActive())
        timer_.start(0, this);
}

void SlicedWork::finish()
{
    while (!steps_.empty())
        runNext();
}

void SlicedWork::runNext()
{
    // Taken off first: a step that fails is not tried again.
    std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    if (steps_.empty())
        timer_.stop();
    step();
}

void SlicedWork::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (steps_.empty()) {
        timer_.stop();
        return;
    }
    // No exception may reach the event loop: a step that fails here is skipped (finish()
    // lets the error through to its caller).
    try {
        runNext();
    } catch (...) {
    }
}
