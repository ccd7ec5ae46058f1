#pragma once

#include <QString>

class Connection;

// The tables of a database: users (who may log in) and rez (one row per completed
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
// Makes what the database lacks of today's tables and indexes: users and rez where it has
// neither, the answers (otvety) with the index of results by user and date, the saved ticks
// (chernovik). In the caller's transaction or one of its own; no row changes. Returns the
// names of the tables it made.
QStringList createMissingTables(Connection& connection);
// Whether users.fio has the program's collation, the Russian order of names; a table made by
// hand without it (as a plain SQL shell makes it) lists names in the order of their codes,
// «Ёлкина» before «Абрамов».
bool namesInRussianOrder(Connection& connection);
// Gives users.fio the program's collation, every row kept with its id and every column, in
// the caller's transaction or one of its own.
void orderNamesInRussian(Connection& connection);
} // namespace schema
