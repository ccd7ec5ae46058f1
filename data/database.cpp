/*
 * Implements the SQLite engine behind Connection, the column-wise Snapshot storage and the
 * transaction nesting shared by every engine. fetch prepares a statement, binds its named
 * parameters and feeds each result column through a SqliteColumnReader into a SnapshotColumn.
 * appendRows goes the other way, with one CellBinder per column. Opening a handle applies the busy
 * timeout, extended result codes, the Russian name collation and the SQLCipher key, then reads the
 * schema so that a wrong key or a foreign file is reported at once. SQLite result codes become
 * DbError causes.
 */
#include "data/database.h"

#include "data/collation.h"
#include "data/columnbuilder.h"
#include "data/dberror.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <bit>
#include <charconv>
#include <sodium.h>
#include <sqlite3.h>
#include <string_view>
#include <vector>

namespace {

// The deleter finalizes a statement on every exit, including when fail throws while its parameters
// are being bound.
struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

QString engineText(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// SQLite's result codes (extended ones included) as the causes every engine shares.
DbError::Cause causeOf(int rc)
{
    // This extended code is compared whole before masking; after masking it would fall into
    // ReadOnly.
    if (rc == SQLITE_READONLY_DBMOVED)
        return DbError::Cause::Replaced;
    // With extended codes on, the primary code is the low byte, so SQLITE_IOERR_READ, for one,
    // becomes IoError.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbError::Cause::Busy;
    case SQLITE_READONLY:
        return DbError::Cause::ReadOnly;
    case SQLITE_FULL:
        return DbError::Cause::Full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return DbError::Cause::Corrupt;
    case SQLITE_IOERR:
        return DbError::Cause::IoError;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return DbError::Cause::CannotOpen;
    case SQLITE_CONSTRAINT:
        return DbError::Cause::Constraint;
    default:
        return DbError::Cause::Other;
    }
}

// Never returns: the cause comes from rc, the message from the handle's latest error.
[[noreturn]] void fail(sqlite3* db, int rc, const QString& file)
{
    throw DbError(causeOf(rc), file, engineText(db));
}

// SQLCipher answers "not a database" both for a wrong key and for a foreign file; the
// file itself tells them apart.
DbError::Cause unreadableFile(const QString& path, bool keyed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DbError::Cause::CannotOpen;
    const qint64 size = file.size();
    // Only the first 4096 bytes are examined; a shorter file gives a shorter head.
    const QByteArray head = file.read(4096);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return keyed ? DbError::Cause::WrongKey : DbError::Cause::Corrupt; // a plain file refuses any key
    // An encrypted file is whole pages of random-looking bytes; text or other data is not.
    bool seen[256] = {};
    // distinct counts how many of the 256 byte values occur at least once in the head.
    int distinct = 0;
    for (const char c : head) {
        if (!seen[static_cast<unsigned char>(c)]) {
            seen[static_cast<unsigned char>(c)] = true;
            ++distinct;
        }
    }
    // A file of whole 512-byte pages whose head shows at least 160 distinct byte values counts as
    // encrypted under another key. A text file, with far fewer distinct bytes, or a file of odd
    // size, is Foreign.
    if (size >= 512 && size % 512 == 0 && distinct >= 160)
        return DbError::Cause::WrongKey;
    return DbError::Cause::Foreign;
}

// Goes by the declared type of the source table column, so a type name such as "DATETIME" or
// "timestamp" qualifies, and an expression, having no declared type, never does.
bool isDateColumn(sqlite3_stmt* st, int column)
{
    const char* declared = sqlite3_column_decltype(st, column);
    if (!declared)
        return false;
    const QString type = QString::fromLatin1(declared).toUpper();
    return type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME"));
}

// Reads one column of a statement's rows into a snapshot column.
class SqliteColumnReader {
public:
    SqliteColumnReader(SnapshotColumn& column, bool dateColumn) : builder_(column), dateColumn_(dateColumn) {}

    void read(sqlite3_stmt* st, int c)
    {
        // SQLite types each value rather than each column, so the type of this row's cell decides
        // the cell's kind.
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
            return builder_.addInteger(sqlite3_column_int64(st, c));
        case SQLITE_FLOAT:
            return builder_.addReal(sqlite3_column_double(st, c));
        case SQLITE_TEXT: {
            // The text pointer is fetched before its length, so the byte count matches the
            // converted UTF-8 text.
            const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                        size_t(sqlite3_column_bytes(st, c)));
            // In a date column, the fixed form is packed as DateTime; other ISO forms, such as one
            // with a 'T' or milliseconds, are kept whole as a QDateTime in others; anything else
            // remains plain text.
            if (dateColumn_) {
                if (const qint64 packed = packedDate(text))
                    return builder_.addDateTime(packed);
                const QDateTime other =
                    QDateTime::fromString(QString::fromUtf8(text.data(), qsizetype(text.size())), Qt::ISODate);
                if (other.isValid())
                    return builder_.addOther(other);
            }
            return builder_.addText(text);
        }
        case SQLITE_BLOB:
            // The blob's bytes are copied into a QByteArray kept in others.
            return builder_.addOther(
                QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
        default:
            // SQLITE_NULL and any unknown type give a Null cell.
            return builder_.addNull();
        }
    }

    void finish() { builder_.finish(); }

private:
    ColumnBuilder builder_;
    bool dateColumn_;
};

// Integers and bool are bound as 64-bit integers. A QDateTime is written in the same fixed text
// that packedDate reads back, and any other type is bound as its toString text. SQLITE_TRANSIENT
// makes SQLite copy the temporary QByteArray before it goes.
int bindValue(sqlite3_stmt* st, int index, const QVariant& value)
{
    // An invalid QVariant and a null one both bind SQL NULL.
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(st, index);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Bool:
        return sqlite3_bind_int64(st, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(st, index, value.toDouble());
    case QMetaType::QDateTime: {
        const QByteArray text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        return sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

// Parameters are matched by name: SQLite reports ":p1" with its prefix, and name + 1 drops it to
// look up "p1". Positional "?" parameters have no name and stay null; entries of params the
// statement does not name are ignored.
Statement prepare(sqlite3* db, const QString& file, const QString& sql, const ParamMap& params)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, nullptr); rc != SQLITE_OK)
        fail(db, rc, file);
    // Wrapped before binding, so a failed bind still finalizes the statement.
    Statement st(raw);
    // A declared parameter without a value stays null.
    for (int i = 1; i <= sqlite3_bind_parameter_count(raw); ++i) {
        const char* name = sqlite3_bind_parameter_name(raw, i);
        if (!name)
            continue;
        const auto it = params.constFind(QString::fromUtf8(name + 1));
        if (it == params.constEnd())
            continue;
        if (const int rc = bindValue(raw, i, *it); rc != SQLITE_OK)
            fail(db, rc, file);
    }
    return st;
}

// Binds the cells of one snapshot column, each distinct text converted to UTF-8 once.
class CellBinder {
public:
    // utf8_ holds one empty slot per distinct text of the column, each filled on the first row
    // that binds that text.
    explicit CellBinder(const SnapshotColumn& column) : column_(&column), utf8_(size_t(column.texts.size())) {}

    int bind(sqlite3_stmt* st, int index, int row)
    {
        const qint64 cell = column_->cells[size_t(row)];
        switch (column_->kinds[size_t(row)]) {
        case SnapshotColumn::Kind::Null:
            return sqlite3_bind_null(st, index);
        case SnapshotColumn::Kind::Integer:
            return sqlite3_bind_int64(st, index, cell);
        case SnapshotColumn::Kind::Real:
            return sqlite3_bind_double(st, index, std::bit_cast<double>(cell));
        case SnapshotColumn::Kind::Text: {
            QByteArray& text = utf8_[size_t(cell)];
            if (text.isNull())
                text = column_->texts.at(cell).toUtf8();
            // SQLITE_STATIC works because the bytes stay in utf8_, which is sized once and never
            // resized, until after the row has been stepped.
            return sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_STATIC);
        }
        case SnapshotColumn::Kind::DateTime: {
            // A DateTime cell is rebuilt as text for every row, so SQLite must copy it.
            const QByteArray text = SnapshotColumn::isoDateTime(cell);
            return sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        case SnapshotColumn::Kind::Other: {
            const QVariant& value = column_->others.at(cell);
            // Blobs are bound as blobs; other values, such as dates with fractions of a second, go
            // through bindValue.
            if (value.typeId() == QMetaType::QByteArray) {
                const QByteArray bytes = value.toByteArray();
                return sqlite3_bind_blob(st, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            }
            return bindValue(st, index, value);
        }
        }
        // Reached only for a Kind value outside the enum.
        return sqlite3_bind_null(st, index);
    }

private:
    const SnapshotColumn* column_;
    std::vector<QByteArray> utf8_; // by the index of the column's text
};

// SQLite's collation callback: the user pointer is the connection's RussianCollator, and the
// lengths are UTF-8 byte counts because the collation is registered as SQLITE_UTF8.
int compareNames(void* collator, int lengthA, const void* a, int lengthB, const void* b)
{
    return static_cast<const RussianCollator*>(collator)->compareUtf8(
        std::string_view(static_cast<const char*>(a), size_t(lengthA)),
        std::string_view(static_cast<const char*>(b), size_t(lengthB)));
}

} // namespace

// Each field after the year takes two decimal digits, so month 3, day 5 and 14:07:31 end the
// number in 0305140731. For four-digit years, numeric order is chronological order.
qint64 SnapshotColumn::packDateTime(int year, int month, int day, int hour, int minute, int second)
{
    return ((((qint64(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

// The fast path slices the 14 digits in place. A year outside four digits, such as 999, which
// packs to 13 digits, falls back to formatting through QDateTime.
QByteArray SnapshotColumn::isoDateTime(qint64 packed)
{
    // yyyyMMddHHmmss: the digits in place, the separators between them.
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, packed);
    const std::string_view d(digits, size_t(end - digits));
    if (error != std::errc() || d.size() != 14)
        return unpackDateTime(packed).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    QByteArray text;
    text.reserve(19);
    text.append(d.substr(0, 4)).append('-').append(d.substr(4, 2)).append('-').append(d.substr(6, 2));
    text.append(' ').append(d.substr(8, 2)).append(':').append(d.substr(10, 2)).append(':').append(d.substr(12, 2));
    return text;
}

// Undoes packDateTime by division: packed / 1000000 leaves yyyyMMdd, split again by 10000 and 100.
QDateTime SnapshotColumn::unpackDateTime(qint64 packed)
{
    const int second = int(packed % 100), minute = int(packed / 100 % 100), hour = int(packed / 10000 % 100);
    const qint64 date = packed / 1000000;
    return QDateTime(QDate(int(date / 10000), int(date / 100 % 100), int(date % 100)), QTime(hour, minute, second));
}

QVariant SnapshotColumn::value(int row) const
{
    const qint64 cell = cells[size_t(row)];
    switch (kinds[size_t(row)]) {
    case Kind::Integer:
        // Wrapped as qlonglong so readers always get a 64-bit integer type.
        return QVariant::fromValue<qlonglong>(cell);
    case Kind::Real:
        return std::bit_cast<double>(cell);
    case Kind::Text:
        return texts.at(cell);
    case Kind::DateTime:
        return unpackDateTime(cell);
    case Kind::Other:
        return others.at(cell);
    case Kind::Null:
        break;
    }
    return {};
}

QVariant Snapshot::value(int row, int column) const
{
    // A row or column out of range gives an invalid QVariant instead of failing.
    if (row < 0 || row >= rowCount || column < 0 || size_t(column) >= data.size())
        return {};
    return data[size_t(column)].value(row);
}

QVariantList Snapshot::row(int row) const
{
    QVariantList values;
    for (int c = 0; c < int(data.size()); ++c)
        values << value(row, c);
    return values;
}

void Connection::transaction(const std::function<void()>& work)
{
    run(&Connection::begin, work);
}

void Connection::readTransaction(const std::function<void()>& work)
{
    run(&Connection::beginReading, work);
}

void Connection::run(void (Connection::*start)(), const std::function<void()>& work)
{
    // depth_ is only ever 0 or 1: a nested call runs its work directly, so its exception unwinds
    // to the outer catch and rolls back the whole transaction.
    if (depth_ > 0) {
        work();
        return;
    }
    (this->*start)();
    depth_ = 1; // the commit too: a server connection lost before it must not be made anew
    try {
        work();
        commit();
    } catch (...) {
        // Reset before the rollback, so the connection can start a new transaction afterwards;
        // rollback never throws, so the original exception is the one rethrown.
        depth_ = 0;
        rollback(); // SQLite keeps a transaction whose commit failed open
        throw;
    }
    depth_ = 0;
}

void Connection::insertRows(const QString& table, const QStringList& columns, const Snapshot& rows)
{
    // Only lowercase identifiers pass and are then double-quoted: "users" becomes "\"users\"",
    // while "Users" or "a b" are refused before any SQL is built.
    static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    const auto quoted = [](const QString& name) {
        if (!plainName.match(name).hasMatch())
            throw DbError(QStringLiteral("Недопустимое имя таблицы или столбца «%1».").arg(name));
        return '"' + name.toLatin1() + '"';
    };
    if (columns.size() != int(rows.data.size()))
        throw DbError(QStringLiteral("Столбцов таблицы %1 названо %2, а в строках их %3.")
                          .arg(table)
                          .arg(columns.size())
                          .arg(rows.data.size()));
    QByteArrayList names;
    for (const QString& column : columns)
        names << quoted(column);
    const QByteArray into = quoted(table);
    // With no rows, no transaction is begun and nothing is sent.
    if (rows.rowCount > 0)
        transaction([&] { appendRows(into, names, rows); });
}

SqliteConnection::SqliteConnection(const QString& path, const QString& password)
    : path_(path), key_(password.toUtf8()), collator_(std::make_unique<RussianCollator>())
{
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& path, const QString& password, Mode mode)
{
    const QFileInfo info(path);
    const QString file = info.absoluteFilePath();
    // CreateNew checks for absence first; Existing refuses a 0-byte file before SQLite could treat
    // it as an empty database.
    if (mode == Mode::CreateNew)
        requireAbsent(file);
    // SQLite takes a file of 0 bytes for an empty database.
    if (mode == Mode::Existing && info.isFile() && info.size() == 0)
        throw DbError(DbError::Cause::Empty, file);
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(file, password));
    // SQLITE_OPEN_CREATE only with CreateNew, so an Existing open of a missing file fails in
    // openHandle with NotFound.
    connection->db_ =
        connection->openHandle(SQLITE_OPEN_READWRITE | (mode == Mode::CreateNew ? SQLITE_OPEN_CREATE : 0));
    return connection;
}

void SqliteConnection::requireAbsent(const QString& path)
{
    const QFileInfo info(path);
    // isSymLink also catches a link whose target is gone, which exists() reports as absent.
    if (info.exists() || info.isSymLink())
        throw DbError(
            QStringLiteral("Файл «%1» уже существует; он не будет перезаписан.").arg(info.absoluteFilePath()));
}

sqlite3* SqliteConnection::openHandle(int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &raw, flags, nullptr);
    // SQLite may return a handle even when opening fails; the unique_ptr closes it on every throw
    // below.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> handle(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) {
        const QFileInfo info(path_);
        // When the open fails, the file system chooses the cause: missing, a folder, or otherwise
        // unopenable.
        const DbError::Cause cause = !info.exists() ? DbError::Cause::NotFound
                                     : info.isDir() ? DbError::Cause::IsFolder
                                                    : DbError::Cause::CannotOpen;
        throw DbError(cause, path_, engineText(raw));
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_create_collation(raw, kNameCollation, SQLITE_UTF8, collator_.get(), compareNames);
    if (!key_.isEmpty() && sqlite3_key(raw, key_.constData(), int(key_.size())) != SQLITE_OK)
        throw DbError(DbError::Cause::CannotOpen, path_, engineText(raw));
    // SQLCipher accepts any key; the first read tells whether it fits.
    const int read = sqlite3_exec(raw, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    // Masked to the primary code; the file's own contents then decide between WrongKey, Corrupt
    // and Foreign.
    if ((read & 0xff) == SQLITE_NOTADB)
        throw DbError(unreadableFile(path_, !key_.isEmpty()), path_, engineText(raw));
    if (read != SQLITE_OK)
        fail(raw, read, path_);
    // Released only after every check has passed; the caller owns the handle from here.
    return handle.release();
}

void SqliteConnection::regainWriteAccess()
{
    // Acts only when the handle is read-only and no transaction is open, since swapping handles
    // mid-transaction would drop that transaction.
    if (sqlite3_db_readonly(db_, "main") != 1 || !sqlite3_get_autocommit(db_))
        return;
    sqlite3* fresh = nullptr;
    try {
        fresh = openHandle(SQLITE_OPEN_READWRITE);
    } catch (const DbError&) {
        return; // the statement on the old handle says what is wrong
    }
    // A fresh handle that is still read-only is closed, and the old one is kept.
    if (sqlite3_db_readonly(fresh, "main") == 1) {
        sqlite3_close_v2(fresh);
        return;
    }
    sqlite3_close_v2(db_);
    db_ = fresh;
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close_v2(db_);
    sodium_memzero(key_.data(), size_t(key_.size()));
}

Snapshot SqliteConnection::fetch(const QString& sql, const ParamMap& params)
{
    Statement st = prepare(db_, path_, sql, params);
    Snapshot snapshot;
    const int columns = sqlite3_column_count(st.get());
    // data is sized before the readers take references to its elements, and reserve keeps the
    // readers from being moved while they are added.
    snapshot.data.resize(size_t(columns));
    std::vector<SqliteColumnReader> builders;
    builders.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        snapshot.columns << QString::fromUtf8(sqlite3_column_name(st.get(), c));
        builders.emplace_back(snapshot.data[size_t(c)], isDateColumn(st.get(), c));
    }
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            builders[size_t(c)].read(st.get(), c);
        ++snapshot.rowCount;
    }
    // Any code other than SQLITE_DONE, such as a busy timeout after some rows, throws, and the
    // partial snapshot is discarded.
    if (rc != SQLITE_DONE)
        fail(db_, rc, path_);
    // finish trims each column's vectors to the rows read.
    for (SqliteColumnReader& builder : builders)
        builder.finish();
    return snapshot;
}

qint64 SqliteConnection::execute(const QString& sql, const ParamMap& params)
{
    // Runs before every statement, including begin and commit; inside a transaction autocommit is
    // off, so the handle is never swapped there.
    regainWriteAccess();
    Statement st = prepare(db_, path_, sql, params);
    int rc;
    // Rows a statement returns are stepped through and dropped.
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(db_, rc, path_);
    // For a statement that is not an insert, update or delete, this is the count left by the last
    // such statement.
    return sqlite3_changes(db_);
}

void SqliteConnection::begin()
{
    execute(QStringLiteral("begin immediate"), {});
}

void SqliteConnection::beginReading()
{
    execute(QStringLiteral("begin"), {});
}

void SqliteConnection::appendRows(const QByteArray& table, const QByteArrayList& columns, const Snapshot& rows)
{
    QByteArrayList marks;
    // One "?" per column, so the binders' 1-based indexes match the column list.
    for (qsizetype c = 0; c < columns.size(); ++c)
        marks << "?";
    const QString insert =
        QString::fromLatin1("insert into " + table + " (" + columns.join(',') + ") values (" + marks.join(',') + ")");
    Statement st = prepare(db_, path_, insert, {});
    // One CellBinder per snapshot column, built once so each text's UTF-8 is cached across all
    // rows.
    std::vector<CellBinder> binders(rows.data.begin(), rows.data.end());
    for (int row = 0; row < rows.rowCount; ++row) {
        for (size_t c = 0; c < binders.size(); ++c) {
            if (const int rc = binders[c].bind(st.get(), int(c) + 1, row); rc != SQLITE_OK)
                fail(db_, rc, path_);
        }
        if (const int rc = sqlite3_step(st.get()); rc != SQLITE_DONE)
            fail(db_, rc, path_);
        // Reset lets the same prepared insert run again; every column is bound afresh on the next
        // row.
        sqlite3_reset(st.get());
    }
}

void SqliteConnection::commit()
{
    execute(QStringLiteral("commit"), {});
}

void SqliteConnection::rollback() noexcept
{
    // Autocommit already on means no transaction is open, so there is nothing to roll back; the
    // result is ignored, as this must not throw.
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
}

QString SqliteConnection::declaredCollation(const QString& table, const QString& column)
{
    const char* collation = nullptr;
    const int rc = sqlite3_table_column_metadata(db_, "main", table.toUtf8().constData(), column.toUtf8().constData(),
                                                 nullptr, &collation, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(db_, rc, path_);
    return QString::fromUtf8(collation);
}

QStringList SqliteConnection::tableNames()
{
    QStringList names;
    // Only rows of type 'table', so views and indexes are left out.
    const Snapshot s = fetch(QStringLiteral("select name from sqlite_master where type = 'table'"), {});
    for (int row = 0; row < s.rowCount; ++row)
        names << s.value(row, 0).toString();
    return names;
}
