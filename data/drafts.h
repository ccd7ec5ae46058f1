#pragma once

#include "data/answerplace.h"
#include "data/database.h"

#include <QDateTime>
#include <optional>
#include <vector>

// The ticks of an unfinished questionnaire, kept for its user between runs: one row per
// ticked statement (its place, as in otvety), with the time they were saved and the page
// the teacher was on. Finishing removes them. Files made before it have no such table; there
// nothing is kept, and the program works as before.

namespace sql {
inline const QString draftsTable = QStringLiteral("chernovik");
} // namespace sql

// What a user's saved ticks hold.
struct Draft {
    std::vector<AnswerPlace> places; // in page order
    QDateTime saved;
    QString page; // the key of the section shown when they were saved ("s1" … "s9")
};

namespace drafts {
// Whether the database has the table of saved ticks.
bool tableExists(Connection& connection);
// Makes the table (pedassess-db init and upgrade; the program itself never does).
void createTable(Connection& connection);
// Replaces the user's saved ticks with these, in one short transaction (or in the caller's).
void save(Connection& connection, const QVariant& userId, const std::vector<AnswerPlace>& places, const QString& page);
// The user's saved ticks; none when nothing is ticked in them.
std::optional<Draft> load(Connection& connection, const QVariant& userId);
// Removes the user's saved ticks (inside the caller's transaction, if any).
void clear(Connection& connection, const QVariant& userId);
} // namespace drafts
