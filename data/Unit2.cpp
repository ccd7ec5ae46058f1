#include "data/Unit2.h"

#include "data/schema.h"

DataModule2::DataModule2(const QString& file, const QString& password, QObject* parent)
    : QObject(parent), ADOConnection1(SqliteConnection::open(file, password))
{
    schema::requireTables(*ADOConnection1);
    Connection& c = *ADOConnection1;
    ADOQuery1 = new Query(c, QStringLiteral("select * from users order by fio"), this);
    ADOQuery3 = new Query(c, QStringLiteral("select * from users order by fio"), this);
    ADOQuery4 = new Query(c, QStringLiteral("insert into users (fio,id_dolg,pass,id_rol) VALUES (:p1,1,:p2,1)"), this);
    ADOQuery5 = new Query(c, QStringLiteral("delete from users where id=:p1"), this);
    ADOQuery6 = new Query(c,
                          QStringLiteral("INSERT INTO rez (id_user,s1,s2,s3,s4,s5,s6,s7,s8,s9) VALUES\n"
                                         "(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10)"),
                          this);
    ADOQuery7 = new Query(c, QStringLiteral("select * from rez where id_user=:p1 order by dat desc"), this);
    ADOQuery8 = new Query(c,
                          QStringLiteral("SELECT * FROM users INNER JOIN rez ON users.id = rez.id_user \n"
                                         "order by fio asc, dat desc"),
                          this);
    ADOQuery9 = new Query(c, QStringLiteral("update users set pass=:p2 where id=:p1"), this);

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
