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
} // namespace passwords
