#pragma once

#include "data/dbsettings.h"
#include "data/progress.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

class SqliteConnection;

// Care of a database file: its integrity, copies made while programs use it, and putting a
// copy back. Every failure is thrown as DbError.
namespace filecare {

// The engine's full check of every page (with SQLCipher, also each page's authentication
// code): what it found wrong, empty when the file is sound. `progress` hears the pages read of
// the file's pages.
QStringList integrityProblems(SqliteConnection& connection, const ProgressCallback& progress = {});

// The name of the copy of `file` made at `at`: "baza-2026-12-13-080702-125.dat" for "baza.dat"
// (to the millisecond, so that two copies never share a name).
QString backupName(const QString& file, const QDateTime& at);
// The copies of `file` in `folder`, oldest first.
QStringList backupsOf(const QString& file, const QString& folder);
// When a copy was made, read from its name; invalid for a name that is not a copy's.
QDateTime madeAt(const QString& copy);
// Of copies made at the times `made`, those that stay under `kept`, oldest first: the newest
// copy of each of the latest days, ISO weeks and months that have copies; the newest copy
// always stays.
QList<QDateTime> copiesToKeep(QList<QDateTime> made, const CopiesKept& kept);

// Who may read a file made from the database file: its owner alone (0600), or, where the
// database file lets its group read or write, that group too and the same group (0640, 0660).
struct FileAccess {
    mode_t mode = 0600;
    std::optional<gid_t> group;
};
FileAccess accessBeside(const QString& databaseFile);

// Writes `bytes` as `path` whole or not at all: under a temporary name, every byte counted and
// on the disk before the rename; the old file stays as it was on failure. Throws DbError.
void writeWholeFile(const QString& path, const QByteArray& bytes, const FileAccess& access);

// Writes a consistent copy of the open file into `folder`, with the same key, while other
// programs go on using the file (its bytes, read under a read transaction), and checks the copy
// by opening it afresh: every page's authentication code and the structure of every table and
// index (the agreement of indexes with their tables is the full check's, of the file itself).
// The folder is made when missing, writable by the group where the database's folder is (so
// that every user of a shared file adds copies); the copy is readable as accessBeside() says.
// Then of the copies there only those copiesToKeep() names stay, and leftovers of copies
// killed halfway go. `progress` hears the KiB copied. Returns the copy's path.
QString backup(SqliteConnection& source, const QString& password, const QString& folder, const CopiesKept& kept,
               const ProgressCallback& progress = {});

// Puts `copy` back as the file of `live` once the copy opens with one of its keys and passes
// the check, refused while another program on this computer has the file open. A journal left
// beside the file by a program killed mid-write is played back into the file first (or, where
// no key opens the file, moved along with it). The current file is kept beside it (returned;
// empty when there was none); the restored file has its owner, group and mode.
QString restore(const QString& copy, DatabaseLocation live);

// Refuses a file another program on this computer holds open (processesUsing()).
void requireUnused(const QString& file);

// Writes a copy of the open file into `target` (replacing any earlier one) under another key,
// page by page with the engine's backup; then opens the copy afresh with that key and checks
// it: every page's authentication code, the structure of every table and index, and as many
// rows in every table. From the start of the copy `source` holds the file's exclusive lock until
// it closes: another program's write waits for it, or fails as busy, and none lands in the
// file after the copy was taken. `progress` hears the pages written into the copy.
void writeRekeyedCopy(SqliteConnection& source, const QString& target, const QString& newKey,
                      const ProgressCallback& progress = {});

// Puts `copy` in the place of `file` in one step (a rename), with the file's mode and group.
void replaceFile(const QString& copy, const QString& file);
// Puts the new file `part`, whole and on the disk, at the name `file` where nothing is, in one
// step; a file that appeared there meanwhile is never replaced.
void placeNewFile(const QString& part, const QString& file);

// The other processes that hold `file` open ("1234 pedassess"), as far as this user may see;
// a copy of the program or the tool whose open files only root may see counts as one.
QStringList processesUsing(const QString& file);

} // namespace filecare
