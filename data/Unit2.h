#pragma once

#include "data/database.h"
#include "data/query.h"
#include "data/querymodel.h"

#include <QObject>
#include <memory>

// The data module: the one connection to the database file and every statement the program
// runs. Windows work on its queries directly and bind their grids and lists to its models.
class DataModule2 : public QObject {
    Q_OBJECT
public:
    // Opens the file (never creating it), checks that it holds both tables and opens the
    // queries the login needs. Throws DbError with a message for the user.
    DataModule2(const QString& file, const QString& password, QObject* parent = nullptr);
    // The same on a connection opened with openFile, perhaps on another thread.
    explicit DataModule2(std::unique_ptr<SqliteConnection> connection, QObject* parent = nullptr);
    // Opens the file (never creating it) and checks that it holds both tables. Touches no
    // object of the program, so it may run on a worker thread. Throws DbError.
    static std::unique_ptr<SqliteConnection> openFile(const QString& file, const QString& password);
    ~DataModule2() override;

    // The connection to the database file.
    std::unique_ptr<SqliteConnection> ADOConnection1;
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
