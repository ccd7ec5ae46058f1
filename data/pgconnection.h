#pragma once

#include "data/database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

struct pg_conn;
struct pg_result;

// A connection to a PostgreSQL server through libpq. Each statement runs on its own (one
// short transaction) unless transaction() groups several, and its rows are fetched whole into
// the snapshot: nothing stays open between statements. A connection the server dropped is
// reported once and made anew by the next statement.
class PgConnection final : public Connection {
public:
    // Connects with a libpq connection URI ("postgresql://user@host/db?sslmode=require") or
    // "key=value" string. The password comes from there or from libpq's own places (PGPASSWORD,
    // ~/.pgpass, a service file); it is never kept nor shown. Throws DbError with the cause.
    static std::unique_ptr<PgConnection> open(const QString& url);
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    Engine engine() const override { return Engine::Postgres; }
    Snapshot fetch(const QString& sql, const ParamMap& params) override;
    qint64 execute(const QString& sql, const ParamMap& params) override;
    QString place() const override { return place_; }
    QStringList tableNames() override;

    // The collation of names: ICU's Russian rules, created with the tables.
    static constexpr const char* kNameCollation = "pedassess_ru";

    // A connection URI or string as it may be shown: any password taken out.
    static QString withoutPassword(const QString& url);

    // A statement with named parameters (":p1") in the server's form ("$1"), and the names
    // in the order of their numbers. Quoted texts, quoted names and casts ("::") stay as
    // they are.
    struct Positional {
        QByteArray sql;
        QStringList names;
    };
    static Positional positional(const QString& sql);

protected:
    void begin() override;
    // Repeatable read: every statement sees the database as the first one saw it.
    void beginReading() override;
    void commit() override;
    void rollback() noexcept override;
    // COPY ... FROM STDIN, the rows sent as text in large chunks.
    void appendRows(const QByteArray& table, const QByteArrayList& columns, const Snapshot& rows) override;

private:
    explicit PgConnection(QString place);
    // Makes a connection that the server dropped anew; throws DbError while it cannot be.
    void ensureConnected();
    // Settings every session needs, after each connection.
    void prepareSession();
    struct ResultDeleter {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultDeleter>;
    Result run(const QString& sql, const ParamMap& params);
    // The server's refusal of a statement (or, without a result, libpq's own words) as DbError.
    [[noreturn]] void fail(const pg_result* result);
    // Sends the rows of a COPY under way; false when the connection refused them.
    bool sendCopyRows(const Snapshot& rows);

    QString place_;
    pg_conn* conn_ = nullptr;
};
