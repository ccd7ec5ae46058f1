#pragma once

#include "data/database.h"
#include "data/dbsettings.h"

#include <memory>

// The one place that chooses the engine: a connection to an existing database at `location`,
// the file or the server. Never creates the file. Throws DbError with the cause.
std::unique_ptr<Connection> openConnection(const DatabaseLocation& location);
