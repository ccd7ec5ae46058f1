#pragma once

#include <QString>

class Connection;

// The two tables of a database: users (who may log in) and rez (one row per completed
// self-assessment, dated by the database at insertion, local time, to the second). The
// engines' dialects differ here alone: the collation of names, the generated ids, the date.
namespace schema {
void createTables(Connection& connection);
// Throws DbError naming the first of the two tables that the database lacks; a file with
// neither is not a database of the program.
void requireTables(Connection& connection);
// Whether the database holds either of the two tables.
bool hasTables(Connection& connection);
// After rows were written with their own ids: later rows get ids after the largest.
void continueIdsAfterCopy(Connection& connection);
} // namespace schema
