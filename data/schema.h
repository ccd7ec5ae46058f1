#pragma once

#include <QString>

class SqliteConnection;

// The two tables of a database file: users (who may log in) and rez (one row per
// completed self-assessment, dated by the database at insertion, local time).
namespace schema {
void createTables(SqliteConnection& connection);
// Throws DbError naming the first of the two tables that the file lacks; a file with
// neither is not a database of the program.
void requireTables(SqliteConnection& connection);
} // namespace schema
