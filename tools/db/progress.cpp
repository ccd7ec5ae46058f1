/*
 * Shows how far a long command has got on standard error, at a rate that depends on whether
 * standard error is a terminal. report() decides whether to print and how, and line() builds the
 * text. A terminal line is rewritten in place until its last report or the destructor ends it.
 */
#include "tools/db/progress.h"

#include "tools/db/tool.h"

#include <unistd.h>

namespace dbtool {

namespace {
// A terminal is redrawn often enough to look alive, a log once a second.
constexpr qint64 kTerminalMs = 100;
constexpr qint64 kLogMs = 1000;
} // namespace

// Whether standard error is a terminal is checked once. The timer starts here, so reports in the
// first interval are skipped unless they are the last.
Progress::Progress(QString what) : what_(std::move(what)), terminal_(isatty(STDERR_FILENO))
{
    sinceShown_.start();
}

Progress::~Progress()
{
    // A terminal line rewritten with "\r" has no newline yet, so it is ended here and later output
    // starts on a line of its own.
    if (lineOpen_)
        err() << "\n" << Qt::flush;
}

QString Progress::line(qint64 done, qint64 total) const
{
    // A total of zero or less means it is unknown, so only the count is shown and there is no
    // division by zero.
    if (total <= 0)
        return QStringLiteral("%1: %2").arg(what_).arg(done);
    // The percentage is rounded down: 1200 of 5000 gives 120000 / 5000 = 24.
    return QStringLiteral("%1: %2 из %3 (%4%)").arg(what_).arg(done).arg(total).arg(done * 100 / total);
}

void Progress::report(qint64 done, qint64 total)
{
    // The last report always prints, even inside the interval.
    const bool last = total > 0 && done >= total;
    if (!last && sinceShown_.elapsed() < (terminal_ ? kTerminalMs : kLogMs))
        return;
    sinceShown_.restart();
    if (terminal_) {
        err() << "\r" << line(done, total) << (last ? "\n" : "") << Qt::flush;
        lineOpen_ = !last;
    } else {
        err() << line(done, total) << "\n" << Qt::flush;
    }
}

ProgressCallback Progress::callback()
{
    return [this](qint64 done, qint64 total) { report(done, total); };
}

} // namespace dbtool
