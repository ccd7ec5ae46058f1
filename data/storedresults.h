#pragma once

#include "data/answerplace.h"
#include "data/statements.h"

#include <QDateTime>
#include <optional>
#include <vector>

// The answers of results: a table beside rez with one row per ticked statement of a result
// (its id and the statement's place), written in the same transaction as the result. Files
// made before it have no such table; there results are stored as before, without answers.

namespace sql {
inline const QString answersTable = QStringLiteral("otvety");
inline const QString createAnswersTable =
    QStringLiteral("create table otvety (id_rez integer not null, razdel text not null, "
                   "punkt integer not null, nomer integer not null)");
inline const QString createAnswersIndex = QStringLiteral("create index if not exists otvety_id_rez on otvety (id_rez)");
// A user's results by date, for the result before another one.
inline const QString createResultsByUserIndex =
    QStringLiteral("create index if not exists rez_id_user_dat on rez (id_user, dat)");
// params::user(result's id)
inline const QString answersOfResult =
    QStringLiteral("select razdel, punkt, nomer from otvety where id_rez=:p1 order by razdel, punkt, nomer");
// The result just stored, inside the transaction that stored it: params::user(user's id).
inline const QString lastResultOfUser = QStringLiteral("select max(id) from rez where id_user=:p1");
// The user's newest result before a date: params::earlierResults.
inline const QString earlierResults =
    QStringLiteral("select * from rez where id_user=:p1 and dat<:p2 order by dat desc limit 1");
} // namespace sql

namespace params {
ParamMap earlierResults(const QVariant& userId, const QDateTime& before);
} // namespace params

// A stored result as a report needs it.
struct StoredResult {
    QVariant id; // rez.id; null where the table has no such column
    QVariant userId;
    QString fio; // empty where the row does not carry the user's name
    QDateTime date;
    SectionPercentages percentages{};
};

// A visible row of a query over rez, or over users joined with rez.
StoredResult storedResultAt(const Query& query, int row);

namespace answers {
// Whether the file has the table of answers.
bool tableExists(Connection& connection);
// Makes the table, and an index of the results by user and date for the report's "result
// before" (pedassess-db init and upgrade; the program itself never does).
void createTable(Connection& connection);
// Stores a result and the places of its ticked statements, both or neither; returns the
// result's id.
qint64 storeWithResult(Connection& connection, const QVariant& userId, const SectionPercentages& percentages,
                       const std::vector<AnswerPlace>& places);
// Adds the places of a result's ticked statements (inside the caller's transaction).
void insert(Connection& connection, qint64 resultId, const std::vector<AnswerPlace>& places);
// The places stored for a result; std::nullopt where the file has no table of answers or
// the result no id, so that its answers are not known.
std::optional<std::vector<AnswerPlace>> of(Connection& connection, const QVariant& resultId);
} // namespace answers

// The same user's result stored before this one, if any.
std::optional<StoredResult> previousResult(Connection& connection, const StoredResult& result);
