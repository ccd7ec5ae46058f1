#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <future>

class QWidget;

// The copy of the database file the program makes at its first start of a day, on a worker
// thread: it never delays a window, and a copy that fails never stops anybody. A failure is
// kept as a note beside the database file, whoever met it (often a teacher), and the next
// administrator's start shows it once.
class DailyBackup : public QObject {
    Q_OBJECT
public:
    explicit DailyBackup(QObject* parent = nullptr);
    // Waits for a copy still being made.
    ~DailyBackup() override;

    // Starts the copy unless it is turned off (backup/daily), one was made today, or it was
    // started before.
    void start(const QString& file, const QString& password);
    // Whether a copy is being made.
    bool running() const;
    // For an administrator: shows the note of a failed copy (this start's or an earlier one's)
    // over the window once the window is on the screen and this start's copy has ended. Once.
    void reportFailureTo(QWidget* window);

    // The note of failed copies of `file`, beside it.
    static QString noteOf(const QString& file);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void checkFinished();
    void reportIfDue();

    std::future<QString> copying_; // the failure's text; empty when the copy was made or not needed
    QBasicTimer poll_;
    QString file_;
    QString failure_;
    QPointer<QWidget> window_;
    bool started_ = false;
    bool reported_ = false;
};
