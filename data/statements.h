#pragma once

#include "data/database.h"

#include <array>

class Query;

// The percentages of sections s1..s9 of one result, in that order.
using SectionPercentages = std::array<int, 9>;

// The columns of the two tables that the program reads by name.
namespace columns {
inline const QString id = QStringLiteral("id");
inline const QString fio = QStringLiteral("fio");
// The Argon2id hash of the user's password (clear text in rows of an older file).
inline const QString pass = QStringLiteral("pass");
inline const QString role = QStringLiteral("id_rol");
inline const QString date = QStringLiteral("dat");
// "s1".."s9" for section 0..8.
QString section(int index);
} // namespace columns

// Every statement the program, its tools and its tests run on the two tables.
namespace sql {
inline const QString usersByName = QStringLiteral("select * from users order by fio");
// params::newUser
inline const QString addUser = QStringLiteral("insert into users (fio,id_dolg,pass,id_rol) VALUES (:p1,1,:p2,1)");
// params::newUserWithRole: a user of any role, as the database tool and the tests add one.
inline const QString addUserWithRole =
    QStringLiteral("insert into users (fio,id_dolg,pass,id_rol) VALUES (:p1,1,:p2,:p3)");
// params::user
inline const QString deleteUser = QStringLiteral("delete from users where id=:p1");
// params::result; the database dates the row itself.
inline const QString storeResult = QStringLiteral("INSERT INTO rez (id_user,s1,s2,s3,s4,s5,s6,s7,s8,s9) VALUES\n"
                                                  "(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10)");
// params::datedResult: a result of a given date, as the database tool and the tests add one.
inline const QString storeDatedResult =
    QStringLiteral("INSERT INTO rez (id_user,s1,s2,s3,s4,s5,s6,s7,s8,s9,dat) VALUES\n"
                   "(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11)");
// params::user
inline const QString ownResults = QStringLiteral("select * from rez where id_user=:p1 order by dat desc");
inline const QString allResults = QStringLiteral("SELECT * FROM users INNER JOIN rez ON users.id = rez.id_user \n"
                                                 "order by fio asc, dat desc");
// Every row as it is, ids and dates included, oldest first.
inline const QString everyUser = QStringLiteral("select id, fio, id_dolg, pass, id_rol from users order by id");
inline const QString everyResult =
    QStringLiteral("select id, id_user, dat, s1, s2, s3, s4, s5, s6, s7, s8, s9 from rez order by id");
// params::newPassword
inline const QString setPassword = QStringLiteral("update users set pass=:p2 where id=:p1");
} // namespace sql

// The client-side filters of the queries (Query::applyFilter).
namespace filters {
// Names (fio) that contain the text, ignoring case; everything for an empty text.
QString nameContains(const QString& text);
} // namespace filters

// The named binders: the parameters of each statement above from what its caller has.
namespace params {
ParamMap newUser(const QString& fio, const QString& passwordHash);
// pass and role may be null, as in rows of older files.
ParamMap newUserWithRole(const QString& fio, const QVariant& pass, const QVariant& role);
ParamMap user(const QVariant& id);
ParamMap result(const QVariant& userId, const SectionPercentages& percentages);
ParamMap datedResult(const QVariant& userId, const SectionPercentages& percentages, const QVariant& date);
ParamMap newPassword(const QVariant& id, const QString& passwordHash);
} // namespace params

// The percentages s1..s9 of a visible row of a query over rez (an empty value reads as 0).
SectionPercentages percentagesAt(const Query& query, int row);
