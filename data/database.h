#pragma once

#include <QByteArrayList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
class QDateTime;
class RussianCollator;

// Named parameter values of one statement, keyed by name without the colon ("p1").
using ParamMap = QMap<QString, QVariant>;

// One column of a snapshot. Each cell is a kind and 8 bytes: an integer, the bits of a real,
// a local date-time packed as the decimal digits yyyyMMddHHmmss (ordered as the dates are),
// or the index of a text (each distinct text of the column is kept once) or of another value.
struct SnapshotColumn {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, DateTime, Other };
    std::vector<Kind> kinds;
    std::vector<qint64> cells;
    QStringList texts;
    QVariantList others; // blobs, and dates with more than seconds

    // The value as the readers see it: a qlonglong, a double, a QString, a QDateTime...
    QVariant value(int row) const;

    static qint64 packDateTime(int year, int month, int day, int hour, int minute, int second);
    static QDateTime unpackDateTime(qint64 packed);
    // "2026-03-05 14:07:31", as both engines read a date-time given as text.
    static QByteArray isoDateTime(qint64 packed);
};

// The rows a select statement returned, held in the program column by column.
struct Snapshot {
    QStringList columns;
    std::vector<SnapshotColumn> data; // one per column
    int rowCount = 0;

    bool isEmpty() const { return rowCount == 0; }
    // null when the row or the column is not there
    QVariant value(int row, int column) const;
    QVariantList row(int row) const;
};

// The narrow interface every window's data passes through: run a statement with named
// parameters (":p1"), or fetch a snapshot. Each engine implements it; the windows never know
// which one they talk to.
class Connection {
public:
    enum class Engine { Sqlite, Postgres };

    virtual ~Connection() = default;
    virtual Engine engine() const = 0;
    virtual Snapshot fetch(const QString& sql, const ParamMap& params) = 0;
    // Returns the number of rows the statement changed.
    virtual qint64 execute(const QString& sql, const ParamMap& params) = 0;

    // Runs `work` in one transaction: committed when it returns, rolled back when it throws
    // (the exception goes on to the caller). A transaction begun inside another joins it.
    void transaction(const std::function<void()>& work);
    // The same for reading alone: every statement of `work` sees one state of the database,
    // whatever other programs write meanwhile.
    void readTransaction(const std::function<void()>& work);

    // Adds the rows of a snapshot to `table`, its columns named in the snapshot's order by
    // `columns`, many rows at a time (a server takes them as one COPY), in the caller's
    // transaction or in one of its own. The names are the program's own, never a user's text;
    // any other name is refused.
    void insertRows(const QString& table, const QStringList& columns, const Snapshot& rows);

    // The database as the user's messages name it: the file's absolute path, or the server's
    // address without any password.
    virtual QString place() const = 0;
    // Names of the tables the database holds (on a server: in the connection's schemas).
    virtual QStringList tableNames() = 0;

protected:
    bool inTransaction() const { return depth_ > 0; }
    virtual void begin() = 0;
    virtual void beginReading() { begin(); }
    virtual void commit() = 0;
    // Never throws: it runs while another error is on its way.
    virtual void rollback() noexcept = 0;
    // insertRows inside a transaction, the names checked and quoted ("users").
    virtual void appendRows(const QByteArray& table, const QByteArrayList& columns, const Snapshot& rows) = 0;

private:
    void run(void (Connection::*start)(), const std::function<void()>& work);

    int depth_ = 0;
};

// A connection to an SQLite file, encrypted with SQLCipher when the password is not empty.
class SqliteConnection final : public Connection {
public:
    enum class Mode { Existing, CreateNew };

    // Opens the file and reads its schema at once, so that a wrong password or a foreign
    // file is reported here. Mode::Existing never creates the file; Mode::CreateNew refuses
    // to touch one that exists. Throws DbError with the cause.
    static std::unique_ptr<SqliteConnection> open(const QString& path, const QString& password,
                                                  Mode mode = Mode::Existing);
    // Refuses a path where a file (or anything) already is, as Mode::CreateNew does. Throws DbError.
    static void requireAbsent(const QString& path);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Engine engine() const override { return Engine::Sqlite; }
    Snapshot fetch(const QString& sql, const ParamMap& params) override;
    qint64 execute(const QString& sql, const ParamMap& params) override;
    QString place() const override { return path_; }
    QStringList tableNames() override;

    // The file, as an absolute path.
    const QString& path() const { return path_; }

    // The collation declared for a column ("BINARY" where none is). Throws DbError when the
    // table or the column is not there.
    QString declaredCollation(const QString& table, const QString& column);

    // The engine's handle, for measuring against the engine itself (pedassess-bench).
    sqlite3* handle() const { return db_; }

    // How long a statement that meets another process's lock waits before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // The collation of names ("fio text collate ru"): Russian alphabetical order.
    static constexpr const char* kNameCollation = "ru";

protected:
    // "begin immediate": the write lock is taken (or waited for) at once, not halfway through.
    void begin() override;
    // "begin": the first read takes the file's shared lock and keeps it to the end.
    void beginReading() override;
    void commit() override;
    void rollback() noexcept override;
    // One prepared insert, bound and stepped for each row.
    void appendRows(const QByteArray& table, const QByteArrayList& columns, const Snapshot& rows) override;

private:
    SqliteConnection(const QString& path, const QString& password);
    // A handle on the file with the key and the settings applied; throws DbError.
    sqlite3* openHandle(int flags);
    // SQLite opens a file it may not write read-only and keeps it so; once the file can be
    // written again, a write goes through a new handle instead of failing until a restart.
    void regainWriteAccess();

    QString path_;
    QByteArray key_;                            // kept for a new handle; wiped when the connection goes
    std::unique_ptr<RussianCollator> collator_; // the name collation, one per connection
    sqlite3* db_ = nullptr;
};
