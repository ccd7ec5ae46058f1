#include "app/dailybackup.h"

#include "data/database.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/filecare.h"
#include "kit/dialogs.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTimerEvent>
#include <QWidget>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPollMs = 250;

bool madeToday(const QString& file, const QString& folder)
{
    const QStringList copies = filecare::backupsOf(file, folder);
    return !copies.isEmpty() && filecare::madeAt(copies.last()).date() == QDate::currentDate();
}

// The name of the computer's user this program runs as.
QString userName()
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(::geteuid());
}

// A failure kept for the next administrator: when, who, and the text. Readable by those who
// may read the database file. A note that cannot be written leaves the failure to this start.
void keepNote(const QString& file, const QString& failure) noexcept
{
    try {
        const QString note = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n') + userName()
                             + QLatin1Char('\n') + failure;
        filecare::writeWholeFile(DailyBackup::noteOf(file), note.toUtf8(), filecare::accessBeside(file));
    } catch (...) {
        // The failure's own text is still shown to an administrator of this start.
    }
}

// Runs on the worker: lets no exception out.
QString copyOnce(const QString& file, const QString& password, const QString& folder, const CopiesKept& kept) noexcept
{
    QString failure;
    try {
        if (madeToday(file, folder))
            return {};
        const auto connection = SqliteConnection::open(file, password);
        filecare::backup(*connection, password, folder, kept);
        return {};
    } catch (const DbError& e) {
        failure = e.text();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Неизвестная ошибка.");
    }
    keepNote(file, failure);
    return failure;
}

struct Note {
    QDateTime when;
    QString user;
    QString failure;
};

// The note beside the file, taken away as it is read; empty when there is none.
std::optional<Note> takeNote(const QString& file)
{
    QFile note(DailyBackup::noteOf(file));
    if (!note.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(note.readAll()).split(QLatin1Char('\n'));
    note.close();
    note.remove();
    if (lines.size() < 3)
        return std::nullopt;
    return Note{QDateTime::fromString(lines[0], Qt::ISODate), lines[1], lines.mid(2).join(QLatin1Char('\n'))};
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

QString DailyBackup::noteOf(const QString& file)
{
    return file + QStringLiteral(".backup-failed");
}

void DailyBackup::start(const QString& file, const QString& password)
{
    if (started_)
        return;
    started_ = true;
    file_ = file;
    if (!dbsettings::dailyBackup())
        return;
    const QString folder = dbsettings::backupFolder(file);
    copying_ = std::async(std::launch::async, copyOnce, file, password, folder, dbsettings::copiesKept());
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
    // Done when the copy ended and there is no administrator to tell, or he was told.
    if (!copying_.valid() && (!window_ || reported_))
        poll_.stop();
}

void DailyBackup::reportIfDue()
{
    // Shown over the window once that is on the screen and this start's copy has ended.
    if (reported_ || copying_.valid() || file_.isEmpty() || !window_ || !window_->isVisible())
        return;
    reported_ = true;
    const std::optional<Note> note = takeNote(file_);
    if (!note && failure_.isEmpty())
        return;
    const QDateTime when = note ? note->when : QDateTime::currentDateTime();
    const QString user = note ? note->user : userName();
    Dialogs::error(
        window_,
        QStringLiteral("Не удалось сделать ежедневную резервную копию базы данных %1 (%2, пользователь "
                       "компьютера %3). Проверьте, что папка копий %4 (настройка backup/folder) доступна "
                       "для записи всем пользователям программы и на диске есть место; программа "
                       "пробует снова при первом запуске каждого дня. Работа с программой продолжается "
                       "как обычно.")
            .arg(file_, when.toString(QStringLiteral("dd.MM.yyyy HH:mm")), user, dbsettings::backupFolder(file_)),
        note ? note->failure : failure_);
}
