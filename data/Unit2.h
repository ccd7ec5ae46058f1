#pragma once

#include "data/database.h"
#include "data/dbsettings.h"
#include "data/query.h"
#include "data/querymodel.h"

#include <QObject>
#include <memory>

// The data module: the one connection to the database and every statement the program
// runs. Windows work on its queries directly and bind their grids and lists to its models.
class DataModule2 : public QObject {
    Q_OBJECT
public:
    // Opens the database (never creating the file), checks that it holds both tables and
    // opens the queries the login needs. Throws DbError with a message for the user.
    explicit DataModule2(const DatabaseLocation& location, QObject* parent = nullptr);
    // The same on an SQLite file.
    DataModule2(const QString& file, const QString& password, QObject* parent = nullptr);
    // The same on a connection opened with openDatabase, perhaps on another thread.
    explicit DataModule2(std::unique_ptr<Connection> connection, QObject* parent = nullptr);
    // Opens the database (never creating the file) and checks that it holds both tables.
    // Touches no object of the program, so it may run on a worker thread. Throws DbError.
    static std::unique_ptr<Connection> openDatabase(const DatabaseLocation& location);
    ~DataModule2() override;

    // The connection to the database, of whichever engine the settings chose.
    std::unique_ptr<Connection> ADOConnection1;
    // All users by name: the login list; its current row after login is the current user.
    Query* ADOQuery1;
    // All users by name: the users window's grid.
    Query* ADOQuery3;
    // Adds an ordinary user: params::newUser.
    Query* ADOQuery4;
    // Deletes a user: params::user.
    Query* ADOQuery5;
    // Stores one result: params::result.
    Query* ADOQuery6;
    // The results of one user, newest first: params::user.
    Query* ADOQuery7;
    // Everybody's results with the user's row, by name and newest first. Not read at
    // start-up: the statistics window runs it each time it opens.
    Query* ADOQuery8;
    // Replaces a user's stored password with a new one's hash: params::newPassword.
    Query* ADOQuery9;

    // The login list.
    QueryModel* DataSource1;
    // The users grid.
    QueryModel* DataSource3;
    // The own results grid.
    QueryModel* DataSource4;
    // The statistics grid.
    QueryModel* DataSource5;
};
