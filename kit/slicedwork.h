#pragma once

#include <QBasicTimer>
#include <QObject>
#include <deque>
#include <functional>

// Work done in small steps while the event loop has nothing else to do: one step per turn of
// the loop, so that a key press waits for one step at most. finish() does what is left at once.
class SlicedWork : public QObject {
    Q_OBJECT
public:
    explicit SlicedWork(QObject* parent = nullptr);

    // Adds a step; the first one starts the steps on the next turn of the event loop.
    void add(std::function<void()> step);
    // Does every step still left, now.
    void finish();
    // Whether every step has been done.
    bool done() const { return steps_.empty(); }
    // Steps still left.
    int left() const { return int(steps_.size()); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void runNext();

    std::deque<std::function<void()>> steps_;
    QBasicTimer timer_;
};
