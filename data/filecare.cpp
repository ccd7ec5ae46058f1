#include "data/filecare.h"

#include "data/database.h"
#include "data/dberror.h"
#include "data/schema.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filecare {

namespace {

const QString kStampFormat = QStringLiteral("yyyy-MM-dd-HHmmss-zzz");

QStringList column(const Snapshot& rows)
{
    QStringList values;
    for (int row = 0; row < rows.rowCount; ++row)
        values << rows.value(row, 0).toString();
    return values;
}

// Copies the whole database of `source` into a new file at `target`, keyed as the source.
void copyPages(sqlite3* source, const QString& target, const QByteArray& key)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(target).constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> copy(raw, sqlite3_close_v2);
    if (opened != SQLITE_OK)
        throw DbError(DbError::Cause::CannotOpen, target, QString::fromUtf8(sqlite3_errmsg(raw)));
    if (!key.isEmpty() && sqlite3_key(raw, key.constData(), int(key.size())) != SQLITE_OK)
        throw DbError(DbError::Cause::CannotOpen, target, QString::fromUtf8(sqlite3_errmsg(raw)));
    // All pages in one step: a consistent picture, taken under a read lock that writers of
    // other programs wait out (the file is small; they wait milliseconds).
    sqlite3_backup* backup = sqlite3_backup_init(raw, "main", source, "main");
    if (!backup)
        throw DbError(DbError::Cause::IoError, target, QString::fromUtf8(sqlite3_errmsg(raw)));
    // Another program's write holds the file for milliseconds; the copy waits as a statement
    // would (SqliteConnection::kBusyTimeoutMs).
    constexpr int kPauseMs = 50;
    int stepped = sqlite3_backup_step(backup, -1);
    for (int waited = 0;
         (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED) && waited < SqliteConnection::kBusyTimeoutMs;
         waited += kPauseMs) {
        sqlite3_sleep(kPauseMs);
        stepped = sqlite3_backup_step(backup, -1);
    }
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        throw DbError(stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED ? DbError::Cause::Busy
                                                                         : DbError::Cause::IoError,
                      target, QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished)));
}

// Opens a file afresh with the key and runs the full check on it.
void requireSound(const QString& file, const QString& password)
{
    const auto connection = SqliteConnection::open(file, password);
    schema::requireTables(*connection);
    const QStringList problems = integrityProblems(*connection);
    if (!problems.isEmpty())
        throw DbError(DbError::Cause::Corrupt, file, problems.join(QLatin1Char('\n')));
}

} // namespace

namespace {
// Tells `progress` how many of the file's pages the engine has read, while a statement runs.
class PagesReadReporter {
public:
    PagesReadReporter(SqliteConnection& connection, const ProgressCallback& progress)
        : db_(connection.handle()), progress_(progress)
    {
        if (!progress_)
            return;
        pages_ = connection.fetch(QStringLiteral("pragma page_count"), {}).value(0, 0).toLongLong();
        int highest = 0;
        sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_MISS, &missesBefore_, &highest, 0);
        sqlite3_progress_handler(db_, kInstructions, &PagesReadReporter::step, this);
    }
    ~PagesReadReporter()
    {
        if (progress_)
            sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    }
    void finish() const
    {
        if (progress_)
            progress_(pages_, pages_);
    }
    PagesReadReporter(const PagesReadReporter&) = delete;
    PagesReadReporter& operator=(const PagesReadReporter&) = delete;

private:
    static constexpr int kInstructions = 10000;

    static int step(void* self)
    {
        auto& reporter = *static_cast<PagesReadReporter*>(self);
        int misses = 0, highest = 0;
        sqlite3_db_status(reporter.db_, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 0);
        try {
            // A page read twice (out of the cache and back) must not pass the end.
            reporter.progress_(std::min<qint64>(misses - reporter.missesBefore_, reporter.pages_ - 1), reporter.pages_);
        } catch (...) {
            // nothing may cross the engine; the check goes on unreported
        }
        return 0; // go on
    }

    sqlite3* db_;
    const ProgressCallback& progress_;
    qint64 pages_ = 0;
    int missesBefore_ = 0;
};
} // namespace

QStringList integrityProblems(SqliteConnection& connection, const ProgressCallback& progress)
{
    QStringList problems;
    try {
        // Every page's authentication code first: a page overwritten by anything but the
        // engine shows there. Plain SQLite has no such check and returns no rows.
        problems << column(connection.fetch(QStringLiteral("pragma cipher_integrity_check"), {}));
        const QStringList found = [&] {
            const PagesReadReporter reporter(connection, progress);
            const QStringList rows = column(connection.fetch(QStringLiteral("pragma integrity_check"), {}));
            reporter.finish();
            return rows;
        }();
        if (found != QStringList{QStringLiteral("ok")})
            problems << found;
    } catch (const DbError& e) {
        // A page the engine cannot even read.
        problems << (e.engineText().isEmpty() ? e.text() : e.engineText());
    }
    return problems;
}

QString backupName(const QString& file, const QDateTime& at)
{
    const QFileInfo info(file);
    return QStringLiteral("%1-%2.%3").arg(info.completeBaseName(), at.toString(kStampFormat), info.suffix());
}

QStringList backupsOf(const QString& file, const QString& folder)
{
    const QFileInfo info(file);
    const QString stamp = QStringLiteral("[0-9]").repeated(4) + QStringLiteral("-[0-9][0-9]-[0-9][0-9]-")
                          + QStringLiteral("[0-9]").repeated(6) + QStringLiteral("-[0-9][0-9][0-9]");
    const QString pattern = QStringLiteral("%1-%2.%3").arg(info.completeBaseName(), stamp, info.suffix());
    // The stamp sorts as the time does.
    QStringList names = QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    for (QString& name : names)
        name = QDir(folder).filePath(name);
    return names;
}

QString backup(SqliteConnection& source, const QString& password, const QString& folder, int keep)
{
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("Не удалось создать папку для резервных копий «%1». Проверьте права "
                                     "доступа к ней или укажите другую папку.")
                          .arg(folder));
    const QString target = QDir(folder).filePath(backupName(source.path(), QDateTime::currentDateTime()));
    // Written under a temporary name and renamed once checked: no half copy ever bears a
    // copy's name.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    try {
        copyPages(source.handle(), partial, password.toUtf8());
        requireSound(partial, password);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw DbError(DbError::Cause::IoError, target, QStringLiteral("rename"));
    }
    QStringList copies = backupsOf(source.path(), folder);
    while (keep > 0 && copies.size() > keep)
        QFile::remove(copies.takeFirst());
    return target;
}

QString restore(const QString& copy, const QString& file, const QString& password)
{
    requireSound(copy, password);
    const QFileInfo current(file);
    const QString staged = file + QStringLiteral(".restoring");
    QFile::remove(staged);
    if (!QFile::copy(copy, staged))
        throw DbError(QStringLiteral("Не удалось скопировать «%1» на место файла базы данных «%2». Проверьте "
                                     "права доступа к папке и место на диске.")
                          .arg(copy, file));
    QString keptAside;
    if (current.exists()) {
        keptAside = file + QStringLiteral(".before-restore-") + QDateTime::currentDateTime().toString(kStampFormat);
        if (!QFile::rename(file, keptAside)) {
            QFile::remove(staged);
            throw DbError(DbError::Cause::IoError, file, QStringLiteral("rename"));
        }
    }
    if (!QFile::rename(staged, file)) {
        if (!keptAside.isEmpty())
            QFile::rename(keptAside, file);
        QFile::remove(staged);
        throw DbError(DbError::Cause::IoError, file, QStringLiteral("rename"));
    }
    return keptAside;
}

} // namespace filecare

namespace filecare {

namespace {
qint64 rowsOf(Connection& connection, const QString& table)
{
    return connection.fetch(QStringLiteral("select count(*) from \"%1\"").arg(table), {}).value(0, 0).toLongLong();
}
} // namespace

void writeRekeyedCopy(SqliteConnection& source, const QString& target, const QString& newKey,
                      const ProgressCallback& progress)
{
    for (const QString& leftover : {target, target + QStringLiteral("-journal")})
        QFile::remove(leftover);
    // The source's handle may not create files: the copy starts as an empty file, which SQLite
    // takes for an empty database.
    if (QFile empty(target); !empty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DbError(DbError::Cause::CannotOpen, target, empty.errorString());
    const ParamMap attach{{QStringLiteral("f"), QFileInfo(target).absoluteFilePath()}, {QStringLiteral("k"), newKey}};
    source.execute(QStringLiteral("attach database :f as rekeyed key :k"), attach);
    QMap<QString, qint64> counts;
    try {
        // One transaction: the rows counted are the rows exported.
        source.transaction([&] {
            for (const QString& table : source.tableNames())
                counts[table] = rowsOf(source, table);
            const PagesReadReporter reporter(source, progress);
            source.fetch(QStringLiteral("select sqlcipher_export('rekeyed')"), {});
            reporter.finish();
        });
        source.execute(QStringLiteral("detach database rekeyed"), {});
        const auto copy = SqliteConnection::open(target, newKey);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (rowsOf(*copy, it.key()) != it.value())
                throw DbError(DbError::Cause::Corrupt, target,
                              QStringLiteral("%1: %2 ≠ %3").arg(it.key()).arg(rowsOf(*copy, it.key())).arg(it.value()));
        }
        const QStringList problems = integrityProblems(*copy);
        if (!problems.isEmpty())
            throw DbError(DbError::Cause::Corrupt, target, problems.join(QLatin1Char('\n')));
    } catch (...) {
        try {
            source.execute(QStringLiteral("detach database rekeyed"), {});
        } catch (const DbError&) {
            // already detached
        }
        QFile::remove(target);
        throw;
    }
}

void replaceFile(const QString& copy, const QString& file)
{
    const QByteArray from = QFile::encodeName(copy);
    const QByteArray to = QFile::encodeName(file);
    struct stat current {};
    const auto failed = [&](const char* step) {
        throw DbError(DbError::Cause::IoError, file,
                      QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno))));
    };
    if (::stat(to.constData(), &current) != 0)
        failed("stat");
    if (::chown(from.constData(), current.st_uid, current.st_gid) != 0
        && ::chown(from.constData(), uid_t(-1), current.st_gid) != 0)
        failed("chown");
    if (::chmod(from.constData(), current.st_mode & 07777) != 0)
        failed("chmod");
    // On the disk before the name moves: a crash leaves one whole file or the other.
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        failed("fsync");
    }
    ::close(fd);
    if (::rename(from.constData(), to.constData()) != 0)
        failed("rename");
    const int folder = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

QStringList processesUsing(const QString& file)
{
    const QString wanted = QFileInfo(file).canonicalFilePath();
    const QString self = QString::number(::getpid());
    QStringList found;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == self || !pid.front().isDigit())
            continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        const auto name = [&] {
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        };
        if (!QFileInfo(fds.path()).isReadable()) {
            // The program and the tool keep their core (and so their open files) from everyone
            // but root: one of them that cannot be looked into is taken to hold the file.
            if (name().startsWith(QLatin1String("pedassess")))
                found << QStringLiteral("%1 %2").arg(pid, name());
            continue;
        }
        for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == wanted) {
                found << QStringLiteral("%1 %2").arg(pid, name()).trimmed();
                break;
            }
        }
    }
    return found;
}

} // namespace filecare
