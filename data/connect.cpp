#include "data/connect.h"

#include "data/pgconnection.h"

std::unique_ptr<Connection> openConnection(const DatabaseLocation& location)
{
    if (location.onServer())
        return PgConnection::open(location.url);
    return SqliteConnection::open(location.file, location.password);
}
