#include "data/filecare.h"

#include "data/connect.h"
#include "data/database.h"
#include "data/dberror.h"
#include "data/safefile.h"
#include "data/schema.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Copies every page of `source` into the empty file `target` under `key`: the engine decrypts
// each page and encrypts it again under the target's key. With `pagesPerStep` -1 every page is
// taken under one read lock, a consistent picture while other programs write; a source no
// other program can write (held in exclusive locking mode) may be copied in steps, each of
// which tells `progress` the pages written.
void copyPages(sqlite3* source, const QString& target, const QByteArray& key, int pagesPerStep,
               const ProgressCallback& progress = {})
{
    sqlite3* raw = nullptr;
    // The file exists already, made with its mode: SQLite would make it 0644.
    const int opened = sqlite3_open_v2(QFile::encodeName(target).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> copy(raw, sqlite3_close_v2);
    if (opened != SQLITE_OK)
        throw DbError(DbError::Cause::CannotOpen, target, QString::fromUtf8(sqlite3_errmsg(raw)));
    if (!key.isEmpty() && sqlite3_key(raw, key.constData(), int(key.size())) != SQLITE_OK)
        throw DbError(DbError::Cause::CannotOpen, target, QString::fromUtf8(sqlite3_errmsg(raw)));
    std::unique_ptr<sqlite3_backup, int (*)(sqlite3_backup*)> backup(sqlite3_backup_init(raw, "main", source, "main"),
                                                                     sqlite3_backup_finish);
    if (!backup)
        throw DbError(DbError::Cause::IoError, target, QString::fromUtf8(sqlite3_errmsg(raw)));
    // Another program's write holds the file for milliseconds; the copy waits as a statement
    // would (SqliteConnection::kBusyTimeoutMs).
    constexpr int kPauseMs = 50;
    int stepped = SQLITE_OK;
    for (int waited = 0; waited < SqliteConnection::kBusyTimeoutMs;) {
        stepped = sqlite3_backup_step(backup.get(), pagesPerStep);
        if (stepped == SQLITE_OK && progress) {
            const int total = sqlite3_backup_pagecount(backup.get());
            progress(total - sqlite3_backup_remaining(backup.get()), total);
        } else if (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED) {
            sqlite3_sleep(kPauseMs);
            waited += kPauseMs;
        } else if (stepped != SQLITE_OK) {
            break;
        }
    }
    if (stepped == SQLITE_DONE && progress)
        progress(sqlite3_backup_pagecount(backup.get()), sqlite3_backup_pagecount(backup.get()));
    const int finished = sqlite3_backup_finish(backup.release());
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        throw DbError(stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED ? DbError::Cause::Busy
                                                                         : DbError::Cause::IoError,
                      target, QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished)));
}

// Opens a file afresh with the first of its keys that fits and runs the full check on it.
void requireSound(DatabaseLocation location)
{
    const QString file = location.file;
    const auto connection = openFileFindingKey(location);
    schema::requireTables(*connection);
    const QStringList problems = integrityProblems(*connection);
    if (!problems.isEmpty())
        throw DbError(DbError::Cause::Corrupt, file, problems.join(QLatin1Char('\n')));
}

// What the engine finds wrong in the pages of a copy: each page's authentication code (SQLCipher
// verifies it on every page it reads, and cipher_integrity_check where it has one) and the
// structure of every table and index, which SQLite's quick check walks page by page. Whether
// each index agrees with its table is left to the full check: a copy has that from its source,
// page for page, and `check` and restore's full check of a copy find it there.
QStringList pageProblems(SqliteConnection& copy)
{
    QStringList problems;
    try {
        problems << column(copy.fetch(QStringLiteral("pragma cipher_integrity_check"), {}));
        const QStringList found = column(copy.fetch(QStringLiteral("pragma quick_check"), {}));
        if (found != QStringList{QStringLiteral("ok")})
            problems << found;
    } catch (const DbError& e) {
        problems << (e.engineText().isEmpty() ? e.text() : e.engineText());
    }
    return problems;
}

// Opens a copy afresh with its key and requires its tables and sound pages (pageProblems()).
void requireSoundCopy(const QString& copy, const QString& key)
{
    const auto connection = SqliteConnection::open(copy, key);
    schema::requireTables(*connection);
    if (const QStringList problems = pageProblems(*connection); !problems.isEmpty())
        throw DbError(DbError::Cause::Corrupt, copy, problems.join(QLatin1Char('\n')));
}

// While it lives, the connection's page cache may hold the whole file, up to an eighth of the
// memory: a check that visits each page twice (the full check walks the trees, then looks up
// every row in its indexes) or a count after a copy then decrypts each page once. The cache
// goes back to its size, and its memory is freed, at the end.
class WholeFileCache {
public:
    explicit WholeFileCache(SqliteConnection& connection)
        : connection_(connection),
          before_(connection.fetch(QStringLiteral("pragma cache_size"), {}).value(0, 0).toLongLong())
    {
        const qint64 fileKiB = QFileInfo(connection.path()).size() / 1024;
        const qint64 memoryKiB = qint64(::sysconf(_SC_PHYS_PAGES)) / 1024 * ::sysconf(_SC_PAGESIZE) / 8;
        const qint64 wanted = std::min(fileKiB, memoryKiB);
        // A negative size is in KiB; the engine's default is 2,000 KiB.
        if (wanted > (before_ < 0 ? -before_ : 0))
            setSize(-wanted);
    }
    ~WholeFileCache()
    {
        try {
            setSize(before_);
        } catch (const DbError&) {
            // the connection goes on with the larger cache
        }
        sqlite3_db_release_memory(connection_.handle());
    }
    WholeFileCache(const WholeFileCache&) = delete;
    WholeFileCache& operator=(const WholeFileCache&) = delete;

private:
    void setSize(qint64 size) { connection_.execute(QStringLiteral("pragma cache_size = %1").arg(size), {}); }

    SqliteConnection& connection_;
    const qint64 before_;
};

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
        const WholeFileCache cache(connection);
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

namespace {
// The names of the copies of `file`, with `tail` after them (".part" for those being written).
QString copyPattern(const QString& file, const QString& tail = {})
{
    const QFileInfo info(file);
    const QString stamp = QStringLiteral("[0-9]").repeated(4) + QStringLiteral("-[0-9][0-9]-[0-9][0-9]-")
                          + QStringLiteral("[0-9]").repeated(6) + QStringLiteral("-[0-9][0-9][0-9]");
    return QStringLiteral("%1-%2.%3").arg(info.completeBaseName(), stamp, info.suffix()) + tail;
}

[[noreturn]] void failOn(const QString& file, const char* step)
{
    throw DbError(DbError::Cause::IoError, file,
                  QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno))));
}

// Closes a descriptor when the scope ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting what close() said (a write the disk refused shows there last).
    bool close()
    {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// A new file at `path` with exactly this access, whatever the umask.
Descriptor createWith(const QString& path, const FileAccess& access)
{
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0 && (errno == EACCES || errno == EPERM))
        throw DbError(QStringLiteral("Не удалось создать файл «%1»: нет права записи в папку «%2». Разрешите запись в "
                                     "неё всем пользователям программы (например, через их общую группу) или "
                                     "укажите другую папку.\n%3")
                          .arg(path, QFileInfo(path).absolutePath(), QString::fromLocal8Bit(std::strerror(errno))));
    if (fd.get() < 0)
        failOn(path, "open");
    // The group first: the mode opens the file to the group only once the group is right.
    if (access.group && ::fchown(fd.get(), uid_t(-1), *access.group) != 0)
        failOn(path, "chown");
    if (::fchmod(fd.get(), access.mode) != 0)
        failOn(path, "chmod");
    return fd;
}

// Writes every byte, however many calls it takes.
void writeAll(int fd, const char* data, qint64 size, const QString& path)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failOn(path, "write");
        data += written;
        size -= written;
    }
}

void syncAndClose(Descriptor& fd, const QString& path)
{
    if (::fsync(fd.get()) != 0)
        failOn(path, "fsync");
    if (!fd.close())
        failOn(path, "close");
}

// The file's bytes on the disk, before its name moves: a crash leaves one whole file or the other.
void syncFile(const QString& path, const QString& shownAs)
{
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        failOn(shownAs, "fsync");
}

struct stat statOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        failOn(path, "stat");
    return info;
}

// The copies' folder, as shared as the database's folder: writable by its group (and setgid
// where that one is) when the database's folder is, so that every user of a shared file can add
// a copy; its owner's alone otherwise. A folder an earlier version made for its owner alone is
// opened to the group by that owner.
void makeCopiesFolder(const QString& folder, const QString& databaseFile)
{
    const struct stat parent = statOf(QFileInfo(databaseFile).absolutePath());
    const bool shared = parent.st_mode & S_IWGRP;
    const mode_t mode = shared ? (0770 | (parent.st_mode & S_ISGID)) : 0700;
    const QByteArray path = QFile::encodeName(folder);
    struct stat found {};
    if (::stat(path.constData(), &found) != 0) {
        if (!QDir().mkpath(QFileInfo(folder).absolutePath())
            || (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) || ::stat(path.constData(), &found) != 0)
            throw DbError(QStringLiteral("Не удалось создать папку для резервных копий «%1». Проверьте права "
                                         "доступа к ней или укажите другую папку.")
                              .arg(folder));
        // Opened to the group only once it has the database folder's group.
        const bool grouped = shared && ::chown(path.constData(), uid_t(-1), parent.st_gid) == 0;
        if (found.st_uid == ::geteuid() && ::chmod(path.constData(), grouped ? mode : 0700) != 0)
            failOn(folder, "chmod");
        return;
    }
    if (shared && found.st_uid == ::geteuid() && (found.st_mode & 0070) != 0070
        && ::chown(path.constData(), uid_t(-1), parent.st_gid) == 0)
        ::chmod(path.constData(), mode);
}

// Leftovers of copies killed halfway: ".part" files (and their journals) nobody has touched
// for an hour and no program on this computer holds.
void removeLeftovers(const QString& file, const QString& folder)
{
    constexpr qint64 kStaleSecs = 3600;
    const QDir dir(folder);
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-kStaleSecs);
    for (const QString& name :
         dir.entryList({copyPattern(file, QStringLiteral(".part")), copyPattern(file, QStringLiteral(".part-journal"))},
                       QDir::Files)) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).lastModified() < stale && processesUsing(path).isEmpty())
            QFile::remove(path);
    }
}

void removeCopiesNotKept(const QString& file, const QString& folder, const CopiesKept& kept)
{
    const QStringList copies = backupsOf(file, folder);
    QList<QDateTime> made;
    for (const QString& copy : copies)
        made << madeAt(copy);
    const QList<QDateTime> keep = copiesToKeep(made, kept);
    for (const QString& copy : copies) {
        if (!keep.contains(madeAt(copy)))
            QFile::remove(copy);
    }
}
} // namespace

QStringList backupsOf(const QString& file, const QString& folder)
{
    // The stamp sorts as the time does.
    QStringList names = QDir(folder).entryList({copyPattern(file)}, QDir::Files, QDir::Name);
    for (QString& name : names)
        name = QDir(folder).filePath(name);
    return names;
}

QDateTime madeAt(const QString& copy)
{
    const QString name = QFileInfo(copy).completeBaseName();
    const qsizetype stampSize = kStampFormat.size();
    return name.size() > stampSize ? QDateTime::fromString(name.right(stampSize), kStampFormat) : QDateTime();
}

QList<QDateTime> copiesToKeep(QList<QDateTime> made, const CopiesKept& kept)
{
    std::sort(made.begin(), made.end(), std::greater<>());
    QList<bool> keep(made.size(), false);
    // Newest first, the first copy of each period, for the latest `count` periods.
    const auto newestOfEach = [&](int count, const std::function<qint64(QDate)>& periodOf) {
        std::optional<qint64> last;
        for (qsizetype i = 0; i < made.size() && count > 0; ++i) {
            const qint64 period = periodOf(made[i].date());
            if (last == period)
                continue;
            last = period;
            keep[i] = true;
            --count;
        }
    };
    newestOfEach(kept.daily, [](QDate day) { return day.toJulianDay(); });
    newestOfEach(kept.weekly, [](QDate day) {
        int year = 0;
        const int week = day.weekNumber(&year);
        return qint64(year) * 100 + week;
    });
    newestOfEach(kept.monthly, [](QDate day) { return qint64(day.year()) * 100 + day.month(); });
    if (!keep.isEmpty())
        keep.first() = true;
    QList<QDateTime> staying;
    for (qsizetype i = made.size() - 1; i >= 0; --i) {
        if (keep[i])
            staying << made[i];
    }
    return staying;
}

FileAccess accessBeside(const QString& databaseFile)
{
    const struct stat info = statOf(databaseFile);
    const mode_t group = info.st_mode & 0060;
    if (!group)
        return {};
    return {mode_t(0600 | group), info.st_gid};
}

void writeWholeFile(const QString& path, const QByteArray& bytes, const FileAccess& access)
{
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    try {
        Descriptor fd = createWith(partial, access);
        writeAll(fd.get(), bytes.constData(), bytes.size(), partial);
        syncAndClose(fd, partial);
        if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0)
            failOn(path, "rename");
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    safefile::syncFolderOf(path);
}

namespace {
// Whether the file's bytes alone hold its committed state while a read transaction lasts: with
// a rollback journal they do (a write reaches the file only under the exclusive lock, which
// waits for the readers); with a write-ahead log the newest commits are in the log. Inside a
// transaction of its own the connection may have written pages not yet committed.
bool bytesAreOneState(SqliteConnection& source)
{
    return sqlite3_get_autocommit(source.handle())
           && source.fetch(QStringLiteral("pragma main.journal_mode"), {}).value(0, 0).toString().toLower()
                  != QLatin1String("wal");
}

// The database file as the connection holds it open. Reading through SQLite's own descriptor
// keeps the process's POSIX locks on the file: closing a second descriptor of it would drop them.
sqlite3_file* databaseFileOf(SqliteConnection& connection)
{
    sqlite3_file* file = nullptr;
    const int rc = sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK || !file || !file->pMethods)
        throw DbError(DbError::Cause::IoError, connection.path(), QString::fromUtf8(sqlite3_errstr(rc)));
    return file;
}

// Writes the bytes of the open file into `target` under a read transaction: no program commits
// into the file meanwhile (its write waits for the lock, as for any reader), so they are one
// committed state of it, under the same key.
// `progress` hears the KiB written.
void copyFileBytes(SqliteConnection& source, int target, const QString& targetPath, const ProgressCallback& progress)
{
    source.readTransaction([&] {
        // The first read takes the shared lock (and rolls back a journal left by a program
        // killed mid-write).
        source.fetch(QStringLiteral("select count(*) from sqlite_master"), {});
        sqlite3_file* file = databaseFileOf(source);
        sqlite3_int64 size = 0;
        if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
            throw DbError(DbError::Cause::IoError, source.path(), QString::fromUtf8(sqlite3_errstr(rc)));
        constexpr sqlite3_int64 kChunk = sqlite3_int64(1) << 20;
        std::vector<char> chunk(size_t(std::min(kChunk, size)));
        for (sqlite3_int64 offset = 0; offset < size; offset += kChunk) {
            const int amount = int(std::min(kChunk, size - offset));
            if (const int rc = file->pMethods->xRead(file, chunk.data(), amount, offset); rc != SQLITE_OK)
                throw DbError(DbError::Cause::IoError, source.path(), QString::fromUtf8(sqlite3_errstr(rc)));
            writeAll(target, chunk.data(), amount, targetPath);
            if (progress)
                progress((offset + amount) / 1024, size / 1024);
        }
    });
}
} // namespace

QString backup(SqliteConnection& source, const QString& password, const QString& folder, const CopiesKept& kept,
               const ProgressCallback& progress)
{
    makeCopiesFolder(folder, source.path());
    const QString target = QDir(folder).filePath(backupName(source.path(), QDateTime::currentDateTime()));
    // Written under a temporary name and renamed once checked: no half copy ever bears a
    // copy's name.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    try {
        Descriptor copy = createWith(partial, accessBeside(source.path()));
        if (bytesAreOneState(source)) {
            copyFileBytes(source, copy.get(), partial, progress);
            syncAndClose(copy, partial);
        } else {
            copy.close(); // SQLite takes the empty file for an empty database
            copyPages(source.handle(), partial, password.toUtf8(), -1, progress);
        }
        requireSoundCopy(partial, password);
        if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
            failOn(target, "rename");
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    safefile::syncFolderOf(target);
    removeLeftovers(source.path(), folder);
    removeCopiesNotKept(source.path(), folder, kept);
    return target;
}

namespace {
// The journal SQLite keeps beside a file while it writes it.
QString journalOf(const QString& file)
{
    return file + QStringLiteral("-journal");
}

// Plays a journal left by a program killed mid-write back into its own file, by opening the
// file once (SQLite does it on the first read). False when the journal is still there: no
// key opened the file, and the journal has to go along with it.
bool settleJournal(DatabaseLocation live)
{
    if (!QFileInfo::exists(journalOf(live.file)))
        return true;
    try {
        openFileFindingKey(live)->fetch(QStringLiteral("select count(*) from sqlite_master"), {});
    } catch (const DbError&) {
        // The journal is kept with the file it belongs to.
    }
    return !QFileInfo::exists(journalOf(live.file));
}

// A copy of the bytes of `copy` beside `file`, with the file's owner, group and mode, on the disk.
QString stageCopy(const QString& copy, const QString& file, const std::optional<struct stat>& current)
{
    const QString staged = file + QStringLiteral(".restoring");
    QFile::remove(staged);
    try {
        Descriptor to = createWith(staged, {});
        if (current && ::fchown(to.get(), current->st_uid, current->st_gid) != 0)
            throw DbError(QStringLiteral("Не удалось передать восстановленному файлу владельца и группу файла базы "
                                         "данных «%1»: без них пользователи программы потеряют доступ к нему. "
                                         "Выполните команду от имени владельца файла или через sudo.")
                              .arg(file));
        if (current && ::fchmod(to.get(), current->st_mode & 07777) != 0)
            failOn(staged, "chmod");
        QFile from(copy);
        if (!from.open(QIODevice::ReadOnly))
            throw DbError(DbError::Cause::CannotOpen, copy, from.errorString());
        constexpr qint64 kChunk = qint64(1) << 20;
        QByteArray chunk(kChunk, Qt::Uninitialized);
        qint64 copied = 0;
        for (qint64 read; (read = from.read(chunk.data(), kChunk)) > 0; copied += read)
            writeAll(to.get(), chunk.constData(), read, staged);
        if (from.error() != QFileDevice::NoError || copied != from.size())
            throw DbError(DbError::Cause::IoError, copy, from.errorString());
        syncAndClose(to, staged);
    } catch (...) {
        QFile::remove(staged);
        throw;
    }
    return staged;
}
} // namespace

void requireUnused(const QString& file)
{
    if (const QStringList users = processesUsing(file); !users.isEmpty())
        throw DbError(QStringLiteral("Файл базы данных «%1» сейчас открыт (процессы: %2). Закройте программу на всех "
                                     "компьютерах и повторите команду.")
                          .arg(file, users.join(QStringLiteral(", "))));
}

QString restore(const QString& copy, DatabaseLocation live)
{
    DatabaseLocation ofCopy = live;
    ofCopy.file = copy;
    requireSound(ofCopy);
    const QString file = QFileInfo(live.file).absoluteFilePath();
    live.file = file;
    std::optional<struct stat> current;
    if (struct stat info{}; ::stat(QFile::encodeName(file).constData(), &info) == 0)
        current = info;
    if (current)
        requireUnused(file);
    const bool journalMoves = !settleJournal(live);
    const QString staged = stageCopy(copy, file, current);
    const QByteArray to = QFile::encodeName(file);
    const QString keptAside =
        file + QStringLiteral(".before-restore-") + QDateTime::currentDateTime().toString(kStampFormat);
    const QByteArray aside = QFile::encodeName(keptAside);
    const QByteArray journal = QFile::encodeName(journalOf(file));
    const QByteArray journalAside = QFile::encodeName(journalOf(keptAside));
    // A second name for the file: the database's name is never missing. Where the disk has no
    // such names, the file moves aside.
    const bool linked = current && ::link(to.constData(), aside.constData()) == 0;
    if (current && !linked && ::rename(to.constData(), aside.constData()) != 0) {
        QFile::remove(staged);
        failOn(file, "rename");
    }
    const auto putBack = [&] {
        if (linked)
            ::unlink(aside.constData());
        else if (current)
            ::rename(aside.constData(), to.constData());
    };
    // Its journal belongs to the file set aside, never to the restored one.
    if (journalMoves && ::rename(journal.constData(), journalAside.constData()) != 0) {
        putBack();
        QFile::remove(staged);
        failOn(journalOf(file), "rename");
    }
    if (::rename(QFile::encodeName(staged).constData(), to.constData()) != 0) {
        if (journalMoves)
            ::rename(journalAside.constData(), journal.constData());
        putBack();
        QFile::remove(staged);
        failOn(file, "rename");
    }
    safefile::syncFolderOf(file);
    return current ? keptAside : QString();
}

} // namespace filecare

namespace filecare {

namespace {
qint64 rowsOf(Connection& connection, const QString& table)
{
    return connection.fetch(QStringLiteral("select count(*) from \"%1\"").arg(table), {}).value(0, 0).toLongLong();
}

// In exclusive locking mode SQLite keeps every lock it took until the connection closes; an
// exclusive transaction takes the strongest one at once. From here no other connection reads
// or writes the file: a write committed between the copy and the rename would be lost.
void holdExclusiveLock(SqliteConnection& source)
{
    source.fetch(QStringLiteral("pragma main.locking_mode = exclusive"), {});
    source.execute(QStringLiteral("begin exclusive"), {});
    source.execute(QStringLiteral("commit"), {});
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
    holdExclusiveLock(source);
    // Pages written between two reports of progress (16 MiB of 1 KiB pages).
    constexpr int kPagesPerStep = 16384;
    QMap<QString, qint64> counts;
    try {
        {
            // The pages the copy read serve the counts from memory. Nothing changes the file
            // between the two: the exclusive lock is held.
            const WholeFileCache cache(source);
            copyPages(source.handle(), target, newKey.toUtf8(), kPagesPerStep, progress);
            for (const QString& table : source.tableNames())
                counts[table] = rowsOf(source, table);
        }
        const auto copy = SqliteConnection::open(target, newKey);
        const WholeFileCache cache(*copy); // the check reads every page; the counts then find them
        if (const QStringList problems = pageProblems(*copy); !problems.isEmpty())
            throw DbError(DbError::Cause::Corrupt, target, problems.join(QLatin1Char('\n')));
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (const qint64 copied = rowsOf(*copy, it.key()); copied != it.value())
                throw DbError(DbError::Cause::Corrupt, target,
                              QStringLiteral("%1: %2 ≠ %3").arg(it.key()).arg(copied).arg(it.value()));
        }
    } catch (...) {
        for (const QString& written : {target, target + QStringLiteral("-journal")})
            QFile::remove(written);
        throw;
    }
}

void replaceFile(const QString& copy, const QString& file)
{
    const QByteArray from = QFile::encodeName(copy);
    const QByteArray to = QFile::encodeName(file);
    const struct stat current = statOf(file);
    if (::chown(from.constData(), current.st_uid, current.st_gid) != 0
        && ::chown(from.constData(), uid_t(-1), current.st_gid) != 0)
        failOn(file, "chown");
    if (::chmod(from.constData(), current.st_mode & 07777) != 0)
        failOn(file, "chmod");
    syncFile(copy, file);
    if (::rename(from.constData(), to.constData()) != 0)
        failOn(file, "rename");
    safefile::syncFolderOf(file);
}

void placeNewFile(const QString& part, const QString& file)
{
    const QByteArray from = QFile::encodeName(part);
    const QByteArray to = QFile::encodeName(file);
    syncFile(part, file);
    // Never over a file that appeared meanwhile; a file system without that rename links.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            failOn(file, "rename");
        if (::link(from.constData(), to.constData()) != 0)
            failOn(file, "link");
        ::unlink(from.constData());
    }
    safefile::syncFolderOf(file);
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
