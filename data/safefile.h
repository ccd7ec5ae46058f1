#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>
#include <stdexcept>

// Files the program writes for people (exports, reports, pictures): a file is either whole
// or absent. The bytes go to a hidden file beside the target, every count is checked, the
// file is synced and only then renamed over the target; on any failure the target stays as
// it was and nothing is left behind. Only a regular file or a new name is ever written: a
// device, a FIFO or a folder under that name is refused and left alone.
namespace safefile {

class Error : public std::runtime_error {
public:
    enum class Cause {
        NotRegularFile, // the name belongs to a device, a FIFO, a socket or a folder
        NoRoom,         // the disk or the user's quota is full
        NoAccess,       // no permission, or a read-only disk
        ReadOnlyFile,   // the file there is protected from writing
        NoFolder,       // the folder does not exist
        Other,
    };
    // what(): the sentence, then the system's words on the next line (UTF-8).
    Error(Cause cause, QString path, QString detail);

    Cause cause() const { return cause_; }
    const QString& path() const { return path_; }
    // The system's own words.
    const QString& detail() const { return detail_; }
    // What happened and what to do, in Russian, naming the file.
    QString sentence() const;

private:
    Cause cause_;
    QString path_;
    QString detail_;
};

// A file being written in the place of `path`. Opened for writing on construction (throws
// Error); write() into it as into any device, also from Qt's writers; commit() puts it in
// place. Destroyed or closed without a commit, it vanishes and the target stays untouched.
// A new file gets mode 0600; a replaced one keeps its owner, group and mode where it can, and
// never gets a wider mode than it had.
class SafeFile : public QIODevice {
public:
    explicit SafeFile(const QString& path);
    ~SafeFile() override;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Writes what is left, syncs the file, checks the target is still a regular file or
    // absent, renames over it and syncs the folder. Throws Error, the first failure of any
    // write before it included.
    void commit();
    // Throws the first failure of a write so far, if any: lets a long writer stop early.
    void throwIfFailed() const;

    // The name the file was asked for, as the messages show it.
    const QString& path() const { return path_; }

    void close() override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool writeOut(const char* data, qint64 size);
    void fail(const char* step, int error);
    void discard();

    QString path_;         // as given, for the messages
    QByteArray target_;    // the regular file to replace, symbolic links resolved
    QByteArray temporary_; // the hidden file beside it
    int fd_ = -1;
    QByteArray buffer_;
    std::optional<Error> failure_;
};

// The whole of `bytes` as the file `path`. Throws Error.
void writeFile(const QString& path, QByteArrayView bytes);
// Writes every byte of the file `source` into `file`, checking none is missing. Throws Error.
void copyInto(const QString& source, SafeFile& file);

// The entry of `file` in its folder on the disk, after a rename: a rename done is a rename kept.
// A file system that cannot sync a folder is no failure.
void syncFolderOf(const QString& file);

} // namespace safefile
