/*
 * Opens the database and builds the data module's queries and models on one connection.
 */
#include "data/Unit2.h"

#include "data/connect.h"
#include "data/schema.h"
#include "data/statements.h"

std::unique_ptr<Connection> DataModule2::openDatabase(const DatabaseLocation& location)
{
    std::unique_ptr<Connection> connection = openConnection(location);
    // If the tables are missing this throws, and the unique_ptr closes the connection as the stack
    // unwinds.
    schema::requireTables(*connection);
    return connection;
}

DataModule2::DataModule2(const DatabaseLocation& location, QObject* parent)
    : DataModule2(openDatabase(location), parent)
{
}

DataModule2::DataModule2(const QString& file, const QString& password, QObject* parent)
    : DataModule2(DatabaseLocation::ofFile(file, password), parent)
{
}

DataModule2::DataModule2(std::unique_ptr<Connection> connection, QObject* parent)
    : QObject(parent), ADOConnection1(std::move(connection))
{
    Connection& c = *ADOConnection1;
    // Two separate Query objects on the same statement: one feeds the login list, the other the
    // users grid.
    ADOQuery1 = new Query(c, sql::usersByName, this);
    ADOQuery3 = new Query(c, sql::usersByName, this);
    ADOQuery4 = new Query(c, sql::addUser, this);
    ADOQuery5 = new Query(c, sql::deleteUser, this);
    ADOQuery6 = new Query(c, sql::storeResult, this);
    ADOQuery7 = new Query(c, sql::ownResults, this);
    ADOQuery8 = new Query(c, sql::allResults, this);
    ADOQuery9 = new Query(c, sql::setPassword, this);

    DataSource1 = new QueryModel(*ADOQuery1, this);
    DataSource3 = new QueryModel(*ADOQuery3, this);
    DataSource4 = new QueryModel(*ADOQuery7, this);
    DataSource5 = new QueryModel(*ADOQuery8, this);

    // Only the two user lists run at construction; the other queries stay closed until a window
    // runs them.
    ADOQuery1->open();
    ADOQuery3->open();
}

// The queries are children of this object and go before the connection they use.
DataModule2::~DataModule2()
{
    // Done here because QObject's own destructor deletes children only after the ADOConnection1
    // member is already destroyed.
    qDeleteAll(children());
}
