#include "data/Unit2.h"

#include "data/schema.h"
#include "data/statements.h"

DataModule2::DataModule2(const QString& file, const QString& password, QObject* parent)
    : QObject(parent), ADOConnection1(SqliteConnection::open(file, password))
{
    schema::requireTables(*ADOConnection1);
    Connection& c = *ADOConnection1;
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

    ADOQuery1->open();
    ADOQuery3->open();
    ADOQuery8->open();
}

// The queries are children of this object and go before the connection they use.
DataModule2::~DataModule2()
{
    qDeleteAll(children());
}
