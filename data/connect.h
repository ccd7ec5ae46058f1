#pragma once

#include "data/database.h"
#include "data/dbsettings.h"

#include <memory>

// The one place that chooses the engine: a connection to an existing database at `location`,
// the file or the server. Never creates the file. Throws DbError with the cause.
std::unique_ptr<Connection> openConnection(const DatabaseLocation& location);

// The file at `location`, opened with the first of its keys that fits: location.password,
// then location.otherKeys. That key becomes location.password and leaves otherKeys. A file
// no key fits is reported as the first key's failure. Throws DbError.
std::unique_ptr<SqliteConnection> openFileFindingKey(DatabaseLocation& location);
