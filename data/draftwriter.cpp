/*
 * Writes a user's ticks through drafts::save on a worker thread started here, with all shared
 * state guarded by mutex_. save() leaves the newest state in pending_ and wakes run(), which
 * gathers further changes, takes the state out and writes it with the lock released. idle_ tells
 * flush() and stop() when no write is under way.
 */
#include "data/draftwriter.h"

#include "data/connect.h"
#include "data/dberror.h"
#include "data/drafts.h"

DraftWriter::DraftWriter(const DatabaseLocation& location, const QVariant& userId, QObject* parent)
    : QObject(parent), location_(location), userId_(userId)
{
    thread_ = std::thread([this] { run(); });
}

DraftWriter::~DraftWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DraftWriter::save(std::vector<AnswerPlace> places, const QString& page)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        pending_ = State{std::move(places), page};
    }
    wake_.notify_all();
}

void DraftWriter::flush()
{
    std::unique_lock lock(mutex_);
    hurry_ = true;
    wake_.notify_all();
    // run() clears pending_ and sets writing_ in one hold of the lock, so this wait never sees the
    // gap between them.
    idle_.wait(lock, [this] { return !writing_ && !pending_; });
    hurry_ = false;
}

void DraftWriter::stop()
{
    std::unique_lock lock(mutex_);
    pending_.reset();
    idle_.wait(lock, [this] { return !writing_; });
    stopping_ = true;
    wake_.notify_all();
}

int DraftWriter::writes() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

void DraftWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_)
            break; // stopping with nothing to write
        // Let the rest of a burst arrive; a flush or the end does not wait.
        wake_.wait_for(lock, kGathering, [this] { return hurry_ || stopping_; });
        if (!pending_)
            continue; // stop() dropped it
        const State state = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        // The lock is released here so that save() never waits for the database.
        lock.unlock();
        write(state);
        lock.lock();
        writing_ = false;
        ++writes_;
        idle_.notify_all();
    }
    idle_.notify_all();
}

void DraftWriter::write(const State& state)
{
    QString why;
    try {
        // The connection is opened on this thread at the first write and kept; if opening fails,
        // the next write tries again.
        if (!connection_)
            connection_ = openConnection(location_);
        drafts::save(*connection_, userId_, state.places, state.page);
        emit saved(QDateTime::currentDateTime());
        return;
    } catch (const DbError& e) {
        why = e.engineText().isEmpty() ? e.text() : e.engineText();
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        why = QStringLiteral("неизвестная ошибка");
    }
    emit failed(why);
}
