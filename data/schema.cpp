/*
 * Creates the users and rez tables and checks that an opened database holds them. users.fio is
 * compared with the connection's name collation, and rez dates each row itself with the local time
 * at insertion.
 */
#include "data/schema.h"

#include "data/database.h"
#include "data/dberror.h"

namespace schema {

void createTables(Connection& connection)
{
    connection.execute(QStringLiteral("create table users ("
                                      "id integer primary key autoincrement, "
                                      "fio text collate %1, id_dolg integer, pass text, id_rol integer)")
                           .arg(QLatin1String(SqliteConnection::kNameCollation)),
                       {});
    connection.execute(QStringLiteral("create table rez ("
                                      "id integer primary key autoincrement, "
                                      "id_user integer, "
                                      "dat datetime not null default (datetime('now', 'localtime')), "
                                      "s1 integer, s2 integer, s3 integer, s4 integer, s5 integer, "
                                      "s6 integer, s7 integer, s8 integer, s9 integer)"),
                       {});
}

void requireTables(Connection& connection)
{
    const QStringList present = connection.tableNames();
    // A file with neither table is reported as foreign, naming its place, before any single
    // missing table is named.
    if (!present.contains(QStringLiteral("users"), Qt::CaseInsensitive)
        && !present.contains(QStringLiteral("rez"), Qt::CaseInsensitive))
        throw DbError(DbError::Cause::Foreign, connection.place());
    // Checked in the order users, then rez: a file holding only rez throws MissingTable naming
    // users.
    for (const QString& table : {QStringLiteral("users"), QStringLiteral("rez")}) {
        if (!present.contains(table, Qt::CaseInsensitive))
            throw DbError(DbError::Cause::MissingTable, table);
    }
}

} // namespace schema
