#pragma once

#include <QString>
#include <QVariant>

// Users' passwords: stored as Argon2id hashes; rows written before hashing hold clear text.
namespace passwords {
QString hash(const QString& password);
bool isHash(const QString& stored);
// Exact check of a typed password against a stored value: a hash is verified, clear text is
// compared character by character (case and blanks matter), and null matches nothing.
bool matches(const QVariant& stored, const QString& typed);

// Keys and passwords pass through this process's memory: no core file of it, and its entries in
// /proc readable by root alone (PR_SET_DUMPABLE 0). The first thing main does.
void keepOutOfCoreFiles();
// Overwrites a password or key held by `text` alone (text shared with another owner is that
// owner's to wipe), and empties it.
void wipe(QString& text);
void wipe(QByteArray& bytes);
} // namespace passwords
