#include "data/connect.h"

std::unique_ptr<Connection> openConnection(const DatabaseLocation& location)
{
    return SqliteConnection::open(location.file, location.password);
}
