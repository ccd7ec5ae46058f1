#include "data/database.h"

#include "data/dberror.h"

#include <QCollator>
#include <QDateTime>
#include <QFileInfo>
#include <sodium.h>
#include <sqlite3.h>
#include <vector>

namespace {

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
    const QByteArray head = file.read(4096);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return keyed ? DbError::Cause::WrongKey : DbError::Cause::Corrupt; // a plain file refuses any key
    // An encrypted file is whole pages of random-looking bytes; text or other data is not.
    bool seen[256] = {};
    int distinct = 0;
    for (const char c : head) {
        if (!seen[static_cast<unsigned char>(c)]) {
            seen[static_cast<unsigned char>(c)] = true;
            ++distinct;
        }
    }
    if (size >= 512 && size % 512 == 0 && distinct >= 160)
        return DbError::Cause::WrongKey;
    return DbError::Cause::Foreign;
}

int digits(const char* text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Dates are stored as text "yyyy-MM-dd HH:mm:ss" (local time). Read by hand: the general
// parser costs seconds over a hundred thousand results.
QDateTime parseDate(const char* text, int length)
{
    if (length == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' && text[16] == ':') {
        const int year = digits(text, 0, 4); // -1 would be a valid year before Christ
        const QDate date(year, digits(text, 5, 2), digits(text, 8, 2));
        const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
        if (year >= 0 && date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    return QDateTime::fromString(QString::fromUtf8(text, length), Qt::ISODate);
}

bool isDateColumn(sqlite3_stmt* st, int column)
{
    const char* declared = sqlite3_column_decltype(st, column);
    if (!declared)
        return false;
    const QString type = QString::fromLatin1(declared).toUpper();
    return type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME"));
}

QVariant readColumn(sqlite3_stmt* st, int column, bool dateColumn)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(st, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, column);
    case SQLITE_TEXT: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        const int length = sqlite3_column_bytes(st, column);
        if (dateColumn) {
            const QDateTime dt = parseDate(text, length);
            if (dt.isValid())
                return dt;
        }
        return QString::fromUtf8(text, length);
    }
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, column)), sqlite3_column_bytes(st, column));
    default:
        return {};
    }
}

int bindValue(sqlite3_stmt* st, int index, const QVariant& value)
{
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

Statement prepare(sqlite3* db, const QString& file, const QString& sql, const ParamMap& params)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, nullptr); rc != SQLITE_OK)
        fail(db, rc, file);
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

int compareNames(void* collator, int lengthA, const void* a, int lengthB, const void* b)
{
    return static_cast<QCollator*>(collator)->compare(QString::fromUtf8(static_cast<const char*>(a), lengthA),
                                                      QString::fromUtf8(static_cast<const char*>(b), lengthB));
}

} // namespace

SqliteConnection::SqliteConnection(const QString& path, const QString& password)
    : path_(path), key_(password.toUtf8()),
      collator_(std::make_unique<QCollator>(QLocale(QLocale::Russian, QLocale::Russia)))
{
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& path, const QString& password, Mode mode)
{
    const QFileInfo info(path);
    const QString file = info.absoluteFilePath();
    if (mode == Mode::CreateNew && info.exists())
        throw DbError(QStringLiteral("Файл «%1» уже существует; он не будет перезаписан.").arg(file));
    // SQLite takes a file of 0 bytes for an empty database.
    if (mode == Mode::Existing && info.isFile() && info.size() == 0)
        throw DbError(DbError::Cause::Empty, file);
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(file, password));
    connection->db_ =
        connection->openHandle(SQLITE_OPEN_READWRITE | (mode == Mode::CreateNew ? SQLITE_OPEN_CREATE : 0));
    return connection;
}

sqlite3* SqliteConnection::openHandle(int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &raw, flags, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> handle(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) {
        const QFileInfo info(path_);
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
    if ((read & 0xff) == SQLITE_NOTADB)
        throw DbError(unreadableFile(path_, !key_.isEmpty()), path_, engineText(raw));
    if (read != SQLITE_OK)
        fail(raw, read, path_);
    return handle.release();
}

void SqliteConnection::regainWriteAccess()
{
    if (sqlite3_db_readonly(db_, "main") != 1 || !sqlite3_get_autocommit(db_))
        return;
    sqlite3* fresh = nullptr;
    try {
        fresh = openHandle(SQLITE_OPEN_READWRITE);
    } catch (const DbError&) {
        return; // the statement on the old handle says what is wrong
    }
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
    std::vector<bool> dateColumns;
    for (int c = 0; c < columns; ++c) {
        snapshot.columns << QString::fromUtf8(sqlite3_column_name(st.get(), c));
        dateColumns.push_back(isDateColumn(st.get(), c));
    }
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << readColumn(st.get(), c, dateColumns[size_t(c)]);
        snapshot.rows << std::move(row);
    }
    if (rc != SQLITE_DONE)
        fail(db_, rc, path_);
    return snapshot;
}

qint64 SqliteConnection::execute(const QString& sql, const ParamMap& params)
{
    regainWriteAccess();
    Statement st = prepare(db_, path_, sql, params);
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(db_, rc, path_);
    return sqlite3_changes(db_);
}

QStringList SqliteConnection::tableNames()
{
    QStringList names;
    const Snapshot s = fetch(QStringLiteral("select name from sqlite_master where type = 'table'"), {});
    for (const QVariantList& row : s.rows)
        names << row.value(0).toString();
    return names;
}
