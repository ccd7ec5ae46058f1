#include "app/dailybackup.h"

#include "data/database.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/filecare.h"
#include "kit/dialogs.h"

#include <QDate>
#include <QFileInfo>
#include <QTimerEvent>
#include <QWidget>

namespace {

constexpr int kPollMs = 250;

bool madeToday(const QString& file, const QString& folder)
{
    const QStringList copies = filecare::backupsOf(file, folder);
    const QString today = filecare::backupName(file, QDateTime::currentDateTime())
                              .left(QFileInfo(file).completeBaseName().size() + 11); // "baza-2026-12-13"
    return !copies.isEmpty() && QFileInfo(copies.last()).fileName().startsWith(today);
}

// Runs on the worker: lets no exception out.
QString copyOnce(const QString& file, const QString& password, const QString& folder, int keep) noexcept
{
    try {
        if (madeToday(file, folder))
            return {};
        const auto connection = SqliteConnection::open(file, password);
        filecare::backup(*connection, password, folder, keep);
        return {};
    } catch (const DbError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка.");
    }
}

} // namespace

DailyBackup::DailyBackup(QObject* parent) : QObject(parent)
{
}

DailyBackup::~DailyBackup()
{
    if (copying_.valid())
        copying_.wait();
}

void DailyBackup::start(const QString& file, const QString& password)
{
    if (started_ || !dbsettings::dailyBackup())
        return;
    started_ = true;
    const QString folder = dbsettings::backupFolder(file);
    copying_ = std::async(std::launch::async, copyOnce, file, password, folder, dbsettings::backupsKept());
    poll_.start(kPollMs, this);
}

bool DailyBackup::running() const
{
    return copying_.valid();
}

void DailyBackup::reportFailureTo(QWidget* window)
{
    window_ = window;
    if (!reported_ && !poll_.isActive())
        poll_.start(kPollMs, this);
}

void DailyBackup::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == poll_.timerId())
        checkFinished();
    else
        QObject::timerEvent(event);
}

void DailyBackup::checkFinished()
{
    if (copying_.valid() && copying_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        failure_ = copying_.get();
    reportIfDue();
    // Done when the copy ended and there is nothing (more) to show.
    if (!copying_.valid() && (failure_.isEmpty() || reported_))
        poll_.stop();
}

void DailyBackup::reportIfDue()
{
    // Shown over the window once that is on the screen, not before it.
    if (reported_ || failure_.isEmpty() || !window_ || !window_->isVisible())
        return;
    reported_ = true;
    Dialogs::error(window_,
                   QStringLiteral("Не удалось сделать сегодняшнюю резервную копию базы данных. Проверьте, что папка "
                                  "копий (настройка backup/folder) доступна для записи и на диске есть место; "
                                  "программа попробует снова при следующем запуске. Работа с программой "
                                  "продолжается как обычно."),
                   failure_);
}
