/*
 * Chooses the engine from the location. For a file, each known key is tried in turn until
 * SQLCipher accepts one. Only a WrongKey failure moves on to the next key; any other error is
 * rethrown at once.
 */
#include "data/connect.h"

#include "data/dberror.h"
#include "data/pgconnection.h"

std::unique_ptr<Connection> openConnection(const DatabaseLocation& location)
{
    if (location.onServer())
        return PgConnection::open(location.url);
    // A copy, because openFileFindingKey rewrites the password and otherKeys of the location it is
    // given.
    DatabaseLocation file = location;
    return openFileFindingKey(file);
}

std::unique_ptr<SqliteConnection> openFileFindingKey(DatabaseLocation& location)
{
    try {
        return SqliteConnection::open(location.file, location.password);
    } catch (const DbError& first) {
        if (first.cause() != DbError::Cause::WrongKey)
            throw;
        for (const QString& key : location.otherKeys) {
            try {
                auto connection = SqliteConnection::open(location.file, key);
                location.password = key;
                location.otherKeys.clear();
                return connection;
            } catch (const DbError& next) {
                if (next.cause() != DbError::Cause::WrongKey)
                    throw;
            }
        }
        // A second computer given the file alone: the wrong key is no key at all.
        if (!dbsettings::keyIsSet() && location.password == dbsettings::defaultPassword())
            throw DbError(DbError::Cause::NoKeyHere, location.file, first.engineText());
        // Rethrows the first key's error, not the error of the last key tried.
        throw;
    }
}
