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
    // When the steps begin: as soon as there is one, or only once start() is called.
    enum class Begin { AtOnce, OnStart };

    explicit SlicedWork(QObject* parent = nullptr, Begin begin = Begin::AtOnce);

    // Adds a step; the steps run one per turn of the event loop once they may begin.
    void add(std::function<void()> step);
    // Lets steps held back by Begin::OnStart begin.
    void start();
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

    void resume();

    std::deque<std::function<void()>> steps_;
    bool started_;
    QBasicTimer timer_;
};
