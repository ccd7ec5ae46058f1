#pragma once

#include "data/progress.h"

#include <QElapsedTimer>
#include <QString>

namespace dbtool {

// The progress of a long command on standard error, "Проверено страниц: 1200 из 5000 (24%)":
// on a terminal one line rewritten in place; elsewhere (a log, a pipe) a line at most once a
// second, and the last one, so that a log stays short.
class Progress {
public:
    explicit Progress(QString what);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void report(qint64 done, qint64 total);
    // What the data functions accept; valid while this object lives.
    ProgressCallback callback();

private:
    QString line(qint64 done, qint64 total) const;

    QString what_;
    bool terminal_;
    QElapsedTimer sinceShown_;
    bool lineOpen_ = false; // a terminal line that awaits its end
};

} // namespace dbtool
