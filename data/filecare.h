#pragma once

#include "data/progress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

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

// Writes a consistent copy of the open file into `folder` (created when missing), with the
// same key, while other programs go on using the file, and checks the copy by opening it
// afresh. Of the copies there, only the newest `keep` stay. Returns the copy's path.
QString backup(SqliteConnection& source, const QString& password, const QString& folder, int keep);

// Puts `copy` back as `file` once the copy opens with the key and passes the check; the
// current file is kept beside it (returned), unless there is none (empty).
QString restore(const QString& copy, const QString& file, const QString& password);

// Writes a copy of the open file into `target` (replacing any earlier one) under another key,
// with SQLCipher's export, while other programs' writes wait; then opens the copy afresh with
// that key and checks it: the engine's full check, and as many rows in every table.
// `progress` hears the source's pages read while the copy is written.
void writeRekeyedCopy(SqliteConnection& source, const QString& target, const QString& newKey,
                      const ProgressCallback& progress = {});

// Puts `copy` in the place of `file` in one step (a rename), with the file's mode and group.
void replaceFile(const QString& copy, const QString& file);

// The other processes that hold `file` open ("1234 pedassess"), as far as this user may see;
// a copy of the program or the tool whose open files only root may see counts as one.
QStringList processesUsing(const QString& file);

} // namespace filecare
