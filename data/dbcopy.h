#pragma once

#include "data/progress.h"

#include <QString>
#include <vector>

class Connection;

// A whole database of the program copied into another, file or server, either way: every
// table it has (users, rez, otvety, chernovik), each row with its ids and dates.
namespace dbcopy {

struct CopiedTable {
    QString table;
    QString shown; // "результатов": what the counts are of, in Russian
    qint64 rows = 0;
};

// Reads one state of `source` and writes it into `target` in one transaction there: first
// the tables and indexes the target lacks, then the rows, many at a time and a batch at a
// time (18 million answers never sit in memory at once), then the ids go on after the copied
// ones. A source without the answers or the saved ticks (an older file) gives what it has. A
// target that holds a row in any of the tables is refused with DbError, and nothing is
// written. Returns the rows of each table copied; `progress` hears the rows copied of all.
std::vector<CopiedTable> copyDatabase(Connection& source, Connection& target, const ProgressCallback& progress = {});

} // namespace dbcopy
