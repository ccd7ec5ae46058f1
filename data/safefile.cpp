#include "data/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

namespace {

// Fewer system calls for writers that hand over a line at a time.
constexpr qsizetype kBufferSize = 64 * 1024;
constexpr qint64 kCopyChunk = 1024 * 1024;

using Cause = Error::Cause;

Cause causeOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Cause::NoRoom;
    case EACCES:
    case EPERM:
    case EROFS:
        return Cause::NoAccess;
    case ENOENT:
    case ENOTDIR:
        return Cause::NoFolder;
    default:
        return Cause::Other;
    }
}

Error systemError(const QString& path, const char* step, int error)
{
    return Error(causeOf(error), path, QStringLiteral("%1: %2").arg(QLatin1String(step), qt_error_string(error)));
}

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("канал (FIFO)");
    if (S_ISCHR(mode))
        return QStringLiteral("символьное устройство");
    if (S_ISBLK(mode))
        return QStringLiteral("блочное устройство");
    if (S_ISDIR(mode))
        return QStringLiteral("папка");
    if (S_ISSOCK(mode))
        return QStringLiteral("сокет");
    if (S_ISLNK(mode))
        return QStringLiteral("символическая ссылка в никуда");
    return QStringLiteral("не обычный файл");
}

Error notRegular(const QString& path, mode_t mode)
{
    return Error(Cause::NotRegularFile, path, QStringLiteral("тип файла: ") + kindOf(mode));
}

// The regular file that `path` names (symbolic links followed), or `path` made absolute when
// nothing is there; `existing` gets the file's status. Anything else is refused.
QByteArray regularTargetOf(const QString& path, std::optional<struct stat>& existing)
{
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            throw notRegular(path, info.st_mode);
        // As a text editor does: a file its owner protected is not replaced behind their back.
        if (::access(name.constData(), W_OK) != 0) {
            const int error = errno;
            if (error != EACCES)
                throw systemError(path, "access", error); // a read-only disk, say
            throw Error(Cause::ReadOnlyFile, path, QStringLiteral("access: ") + qt_error_string(error));
        }
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.constData(), nullptr), &std::free);
        if (!real)
            throw systemError(path, "realpath", errno);
        existing = info;
        return QByteArray(real.get());
    }
    if (const int error = errno; error != ENOENT)
        throw systemError(path, "stat", error);
    if (::lstat(name.constData(), &info) == 0)
        throw notRegular(path, info.st_mode); // a link to nothing: writing would create its target
    return name;
}

// The replaced file's owner, group and mode for the new one, as far as this user may give
// them; the group's bits are dropped when the group cannot be kept, so that no one reads the
// new file who could not read the old one.
void takeOverOwnership(int fd, const struct stat& old, const QString& path)
{
    mode_t mode = old.st_mode & 0777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0)
        mode &= ~mode_t(070);
    if (::fchmod(fd, mode) != 0)
        throw systemError(path, "fchmod", errno);
}

// What happened and what to do, naming the file: one sentence per cause.
QString sentenceOf(Cause cause, const QString& path)
{
    const QString start = QStringLiteral("Не удалось записать файл «%1»").arg(path);
    switch (cause) {
    case Cause::NotRegularFile:
        return start
               + QStringLiteral(": под этим именем не обычный файл, а устройство, канал или папка, и программа "
                                "его не заменяет. Выберите другое имя файла.");
    case Cause::NoRoom:
        return start
               + QStringLiteral(": на диске не хватило места. Освободите место или выберите другой диск и "
                                "повторите.");
    case Cause::NoAccess:
        return start
               + QStringLiteral(": в эту папку нельзя записывать (нет прав или диск только для чтения). "
                                "Выберите другую папку и повторите.");
    case Cause::ReadOnlyFile:
        return start + QStringLiteral(": файл защищён от записи. Выберите другое имя или снимите защиту и повторите.");
    case Cause::NoFolder:
        return start + QStringLiteral(": такой папки нет. Выберите существующую папку и повторите.");
    case Cause::Other:
        break;
    }
    return start
           + QStringLiteral(". Проверьте, что папка существует, в неё можно записывать и на диске есть место, "
                            "и повторите.");
}

} // namespace

Error::Error(Cause cause, QString path, QString detail)
    : std::runtime_error((sentenceOf(cause, path) + QLatin1Char('\n') + detail).toStdString()), cause_(cause),
      path_(std::move(path)), detail_(std::move(detail))
{
}

QString Error::sentence() const
{
    return sentenceOf(cause_, path_);
}

SafeFile::SafeFile(const QString& path) : path_(path)
{
    std::optional<struct stat> existing;
    target_ = regularTargetOf(path, existing);
    temporary_ = QFile::encodeName(QFileInfo(QFile::decodeName(target_)).absolutePath())
                 + QByteArrayLiteral("/.pedassess-XXXXXX");
    // Made with mode 0600: nobody else reads it while it is written.
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        throw systemError(path, "mkostemp", error);
    }
    if (existing) {
        try {
            takeOverOwnership(fd_, *existing, path);
        } catch (const Error&) {
            discard();
            throw;
        }
    }
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    buffer_.reserve(kBufferSize);
}

SafeFile::~SafeFile()
{
    discard();
}

void SafeFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    temporary_.clear();
}

void SafeFile::close()
{
    discard();
    QIODevice::close();
}

void SafeFile::fail(const char* step, int error)
{
    if (!failure_)
        failure_ = systemError(path_, step, error);
    setErrorString(failure_->detail());
}

void SafeFile::throwIfFailed() const
{
    if (failure_)
        throw *failure_;
}

bool SafeFile::writeOut(const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            fail("write", written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

qint64 SafeFile::readData(char*, qint64)
{
    return -1;
}

qint64 SafeFile::writeData(const char* data, qint64 size)
{
    if (failure_ || fd_ < 0)
        return -1;
    if (buffer_.size() + size > kBufferSize) {
        if (!writeOut(buffer_.constData(), buffer_.size()))
            return -1;
        buffer_.clear();
    }
    if (size >= kBufferSize)
        return writeOut(data, size) ? size : -1;
    buffer_.append(data, size);
    return size;
}

void SafeFile::commit()
{
    if (fd_ < 0 && !failure_)
        fail("commit", EBADF); // closed or committed before
    if (!failure_ && writeOut(buffer_.constData(), buffer_.size()))
        buffer_.clear();
    // On the disk before the name moves: a crash leaves the old file or the whole new one.
    if (!failure_ && ::fsync(fd_) != 0)
        fail("fsync", errno);
    if (!failure_) {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            fail("close", errno);
    }
    // A FIFO or a device may have taken the name while the file was written.
    struct stat now {};
    if (!failure_ && ::lstat(target_.constData(), &now) == 0 && !S_ISREG(now.st_mode))
        failure_ = notRegular(path_, now.st_mode);
    if (!failure_ && ::rename(temporary_.constData(), target_.constData()) != 0)
        fail("rename", errno);
    if (failure_) {
        close();
        throw *failure_;
    }
    temporary_.clear();
    syncFolderOf(QFile::decodeName(target_));
    QIODevice::close();
}

void writeFile(const QString& path, QByteArrayView bytes)
{
    SafeFile file(path);
    file.write(bytes.data(), bytes.size());
    file.commit();
}

void copyInto(const QString& source, SafeFile& file)
{
    const QString& path = file.path();
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        throw Error(Cause::Other, path, source + QStringLiteral(": ") + from.errorString());
    qint64 copied = 0;
    while (!from.atEnd()) {
        const QByteArray chunk = from.read(kCopyChunk);
        if (chunk.isEmpty() && from.error() != QFileDevice::NoError)
            throw Error(Cause::Other, path, source + QStringLiteral(": ") + from.errorString());
        file.write(chunk);
        file.throwIfFailed();
        copied += chunk.size();
    }
    if (copied != from.size())
        throw Error(Cause::Other, path, source + QStringLiteral(": read %1 of %2 bytes").arg(copied).arg(from.size()));
}

void syncFolderOf(const QString& file)
{
    const int fd =
        ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The file is already in place and whole: a file system that cannot sync a folder does
    // not make the write a failure.
    ::fsync(fd);
    ::close(fd);
}

} // namespace safefile
