#pragma once

#include "data/answerplace.h"
#include "data/database.h"
#include "data/dbsettings.h"

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Writes a user's ticks into the table of saved ticks on a thread of its own, with a
// connection of its own (opened at the first write), so that a tick never waits for the
// database. A burst of changes becomes one write: only the newest state is written, a short
// while after the change that started the burst. Each write is one short transaction. The
// outcome comes back as a signal, received on the thread that owns this object.
class DraftWriter : public QObject {
    Q_OBJECT
public:
    DraftWriter(const DatabaseLocation& location, const QVariant& userId, QObject* parent = nullptr);
    // Writes what is still waiting, then ends the thread.
    ~DraftWriter() override;
    DraftWriter(const DraftWriter&) = delete;
    DraftWriter& operator=(const DraftWriter&) = delete;

    // The newest ticks and the page shown; replaces any state not yet written. Never waits.
    void save(std::vector<AnswerPlace> places, const QString& page);
    // Waits until the newest state is written (or has failed); nothing is left waiting.
    void flush();
    // Drops what is waiting, waits for a write under way, and writes nothing more.
    void stop();
    // Writes made so far, failed ones included.
    int writes() const;

    // How long a change waits for the next ones before they are written together.
    static constexpr std::chrono::milliseconds kGathering{300};

signals:
    // A write succeeded; `at` is the moment it was committed.
    void saved(const QDateTime& at);
    // A write failed: the engine's words.
    void failed(const QString& why);

private:
    struct State {
        std::vector<AnswerPlace> places;
        QString page;
    };
    void run();
    // One write, with any error caught: nothing leaves the thread.
    void write(const State& state);

    DatabaseLocation location_;
    QVariant userId_;
    std::unique_ptr<Connection> connection_; // the thread's own
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<State> pending_;
    bool writing_ = false;
    bool hurry_ = false; // flush(): write without gathering
    bool stopping_ = false;
    int writes_ = 0;
    std::thread thread_;
};
