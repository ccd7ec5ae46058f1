#include "data/pgconnection.h"

#include "data/columnbuilder.h"
#include "data/dberror.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <libpq-fe.h>
#include <limits>
#include <poll.h>
#include <string_view>
#include <vector>

namespace {

// Type ids of the server's built-in types (pg_type.oid), fixed across versions.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

constexpr int kDefaultConnectSeconds = 10;

// The parameters of an address that carry a secret: the server's password and the one of the
// client's TLS key.
bool isPasswordKeyword(QStringView keyword)
{
    return keyword.compare(u"password", Qt::CaseInsensitive) == 0
           || keyword.compare(u"sslpassword", Qt::CaseInsensitive) == 0;
}

// Where the user part of a URI ends ('@'), or -1. libpq ends it at the first '@' or '/', but a
// password typed with a bare '@', '/' or '?' in it would then show: the last '@' with no
// parameter ('=') before it ends it here, so that too much rather than too little is hidden.
qsizetype userPartEnd(const QString& uri, qsizetype from)
{
    for (qsizetype at = uri.lastIndexOf(u'@'); at >= from; at = at > 0 ? uri.lastIndexOf(u'@', at - 1) : -1)
        if (!QStringView(uri).mid(from, at - from).contains(u'='))
            return at;
    const qsizetype stop = uri.indexOf(QRegularExpression(QStringLiteral("[@/]")), from);
    return stop >= 0 && uri.at(stop) == u'@' ? stop : -1;
}

// postgresql://user:secret@host/db?sslmode=require&password=x: the user part's password and
// the password parameters go; every other character stays as it was, percent signs too.
QString uriWithoutPassword(const QString& uri, qsizetype afterScheme)
{
    QString shown = uri;
    qsizetype at = userPartEnd(shown, afterScheme);
    if (const qsizetype colon = shown.indexOf(u':', afterScheme); at >= 0 && colon >= 0 && colon < at) {
        shown.remove(colon, at - colon);
        at = colon;
    }
    const qsizetype query = shown.indexOf(u'?', std::max(at, afterScheme));
    if (query < 0)
        return shown;
    QStringList kept;
    for (const QString& parameter : shown.mid(query + 1).split(u'&'))
        if (!isPasswordKeyword(QStringView(parameter).left(parameter.indexOf(u'='))))
            kept << parameter;
    shown.truncate(query);
    return kept.isEmpty() ? shown : shown + u'?' + kept.join(u'&');
}

// "host=/run/postgresql port=5433 password='a b'": the password settings go, with the blanks
// after them; a value is read as libpq reads it (quoted, or up to a blank; '\\' escapes).
QString keywordsWithoutPassword(const QString& text)
{
    QString shown;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text.at(i).isSpace())
            ++i;
        const qsizetype keyword = i;
        while (i < n && text.at(i) != u'=' && !text.at(i).isSpace())
            ++i;
        const QStringView name = QStringView(text).mid(keyword, i - keyword);
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i < n && text.at(i) == u'=') {
            ++i;
            while (i < n && text.at(i).isSpace())
                ++i;
            const bool quoted = i < n && text.at(i) == u'\'';
            i += quoted ? 1 : 0;
            while (i < n && (quoted ? text.at(i) != u'\'' : !text.at(i).isSpace()))
                i += text.at(i) == u'\\' ? 2 : 1;
            i = std::min(n, i + (quoted ? 1 : 0));
        }
        if (!isPasswordKeyword(name))
            shown += QStringView(text).mid(start, i - start);
    }
    return shown.trimmed();
}

// What libpq says, with the SQLSTATE that verbose messages carry ("FATAL:  28P01: ...").
// The code classifies the failure whatever the server's language; the words are shown
// without it and without the source location.
struct ServerText {
    QByteArray state;
    QString text;
};

ServerText serverText(const char* message)
{
    static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5}): "));
    static const QRegularExpression location(QStringLiteral("^LOCATION:.*$\\n?"), QRegularExpression::MultilineOption);
    ServerText result;
    result.text = QString::fromUtf8(message ? message : "");
    const QRegularExpressionMatch match = code.match(result.text);
    if (match.hasMatch())
        result.state = match.captured(1).toLatin1();
    result.text.replace(code, QStringLiteral(":  "));
    result.text.remove(location);
    result.text = result.text.trimmed();
    return result;
}

QString conninfoValue(PGconn* conn, const char* keyword)
{
    QString value;
    PQconninfoOption* options = PQconninfo(conn);
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (qstrcmp(o->keyword, keyword) == 0 && o->val)
            value = QString::fromUtf8(o->val);
    }
    PQconninfoFree(options);
    return value;
}

DbError::Cause causeOf(const QByteArray& state, bool connecting, PGconn* conn, const QString& text)
{
    using C = DbError::Cause;
    if (state.startsWith("28") || (connecting && PQconnectionNeedsPassword(conn)))
        return C::AuthFailed;
    if (state == "3D000")
        return C::NoDatabase;
    if (state.startsWith("23"))
        return C::Constraint;
    if (state == "40001" || state == "40P01" || state == "55P03" || state == "53300")
        return C::Busy;
    if (state == "53100")
        return C::Full;
    if (state == "25006")
        return C::ReadOnly;
    const bool gone = state.startsWith("08") || state.startsWith("57P") || PQstatus(conn) == CONNECTION_BAD;
    if (connecting) {
        // libpq refuses a server without TLS itself, with no code: the URL's sslmode tells.
        const QString ssl = conninfoValue(conn, "sslmode");
        const bool required = ssl == QLatin1String("require") || ssl.startsWith(QLatin1String("verify"));
        if (state.isEmpty() && required && text.contains(QLatin1String("SSL"), Qt::CaseInsensitive))
            return C::TlsRefused;
        if (state.isEmpty() || gone)
            return C::Unreachable;
    }
    return gone ? C::ConnectionLost : C::Other;
}

[[noreturn]] void failConnecting(PGconn* conn, const QString& place, const QString& fallback = {})
{
    ServerText said = serverText(PQerrorMessage(conn));
    if (said.text.isEmpty())
        said.text = fallback;
    throw DbError(causeOf(said.state, true, conn, said.text), place, said.text);
}

int connectTimeoutMs(PGconn* conn)
{
    const int seconds = conninfoValue(conn, "connect_timeout").toInt();
    return (seconds > 0 ? std::max(seconds, 2) : kDefaultConnectSeconds) * 1000;
}

// Drives a connection that libpq began without blocking to its end, within the URL's
// connect_timeout (libpq leaves that to the caller here). False when it failed.
bool finishConnecting(PGconn* conn, PostgresPollingStatusType (*step)(PGconn*), bool* timedOut)
{
    if (PQstatus(conn) == CONNECTION_BAD)
        return false;
    const QDeadlineTimer deadline(connectTimeoutMs(conn));
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        pollfd fd{PQsocket(conn), short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&fd, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (ready == 0) {
            *timedOut = true;
            return false;
        }
        if (ready < 0 && errno != EINTR)
            return false;
        status = step(conn);
    }
    return status == PGRES_POLLING_OK;
}

// One parameter as libpq takes it: a text the server reads by the statement's types, or bytes.
struct Parameter {
    QByteArray bytes;
    bool null = false;
    Oid type = 0; // 0: the server infers it from the statement
    int format = 0;
};

Parameter parameterOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {{}, true};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return {value.toBool() ? "1" : "0"}; // as SQLite stores it; also a valid boolean
    case QMetaType::Double:
        return {QByteArray::number(value.toDouble(), 'g', 17)};
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return {dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                             : QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    .toUtf8()};
    }
    case QMetaType::QDate:
        return {value.toDate().toString(Qt::ISODate).toUtf8()};
    case QMetaType::QByteArray:
        return {value.toByteArray(), false, kBytea, 1};
    default:
        return {value.toString().toUtf8()};
    }
}

// The parameters of one statement, in the order of their numbers, as the arrays libpq takes.
class Bound {
public:
    Bound(const QStringList& names, const ParamMap& params)
    {
        for (const QString& name : names)
            parameters_.push_back(parameterOf(params.value(name)));
        for (const Parameter& p : parameters_) {
            values_.push_back(p.null ? nullptr : p.bytes.constData());
            lengths_.push_back(int(p.bytes.size()));
            types_.push_back(p.type);
            formats_.push_back(p.format);
        }
    }

    int count() const { return int(values_.size()); }
    const Oid* types() const { return types_.data(); }
    const char* const* values() const { return values_.data(); }
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

private:
    std::vector<Parameter> parameters_;
    std::vector<const char*> values_;
    std::vector<int> lengths_;
    std::vector<Oid> types_;
    std::vector<int> formats_;
};

template <typename Number>
bool parse(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

double specialReal(std::string_view text)
{
    if (text == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    return std::numeric_limits<double>::quiet_NaN();
}

// Reads one column of a result into a snapshot column, typed as SQLite's columns come out:
// whole numbers as integers, timestamps as packed dates, everything else as text.
class PgColumnReader {
public:
    PgColumnReader(SnapshotColumn& column, Oid type) : builder_(column), type_(type) {}

    void read(const PGresult* result, int row, int c)
    {
        if (PQgetisnull(result, row, c))
            return builder_.addNull();
        const std::string_view text(PQgetvalue(result, row, c), size_t(PQgetlength(result, row, c)));
        switch (type_) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return integer(text);
        case kNumeric: // a whole number stays one, as SQLite's arithmetic gives it
            if (qint64 whole = 0; parse(text, whole))
                return builder_.addInteger(whole);
            return real(text);
        case kFloat4:
        case kFloat8:
            return real(text);
        case kBool:
            return builder_.addInteger(text == "t" ? 1 : 0);
        case kTimestamp:
        case kTimestampTz:
        case kDate:
            return date(text);
        case kBytea:
            return bytes(text);
        default:
            return builder_.addText(text);
        }
    }

    void finish() { builder_.finish(); }

private:
    void integer(std::string_view text)
    {
        qint64 value = 0;
        if (parse(text, value))
            return builder_.addInteger(value);
        builder_.addText(text);
    }
    void real(std::string_view text)
    {
        double value = 0;
        builder_.addReal(parse(text, value) ? value : specialReal(text));
    }
    // "2026-03-05 14:07:31", perhaps with a fraction and, after a timestamptz, a zone
    // ("+03"); or a day alone.
    void date(std::string_view text)
    {
        if (text.size() == 10)
            if (const qint64 packed = packedDate(std::string(text) + " 00:00:00"))
                return builder_.addDateTime(packed);
        if (text.size() >= 19 && !text.ends_with(" BC")) {
            std::string_view local = text;
            if (const size_t zone = text.find_first_of("+-", 19); zone != std::string_view::npos)
                local = text.substr(0, zone);
            if (local.size() == 19)
                if (const qint64 packed = packedDate(local))
                    return builder_.addDateTime(packed);
            QString iso = QString::fromLatin1(local.data(), qsizetype(local.size()));
            iso[10] = QLatin1Char('T');
            if (const QDateTime other = QDateTime::fromString(iso, Qt::ISODateWithMs); other.isValid())
                return builder_.addOther(other);
        }
        builder_.addText(text); // "infinity", a date before Christ
    }
    void bytes(std::string_view text)
    {
        size_t length = 0;
        // libpq's values end with a zero byte after their length.
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text.data()), &length);
        builder_.addOther(QByteArray(reinterpret_cast<const char*>(raw), qsizetype(length)));
        PQfreemem(raw);
    }

    ColumnBuilder builder_;
    Oid type_;
};

// The cells of one snapshot column as COPY's text format has them: \\N for null, a backslash
// before a backslash, a tab, a line feed or a carriage return; each distinct text escaped once.
class CopyCells {
public:
    explicit CopyCells(const SnapshotColumn& column) : column_(&column), escaped_(size_t(column.texts.size())) {}

    void append(QByteArray& line, int row)
    {
        const qint64 cell = column_->cells[size_t(row)];
        switch (column_->kinds[size_t(row)]) {
        case SnapshotColumn::Kind::Null:
            line += "\\N";
            return;
        case SnapshotColumn::Kind::Integer: {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, cell).ptr;
            line.append(digits, end - digits);
            return;
        }
        case SnapshotColumn::Kind::Real:
            line += realText(std::bit_cast<double>(cell));
            return;
        case SnapshotColumn::Kind::Text: {
            QByteArray& text = escaped_[size_t(cell)];
            if (text.isNull())
                text = escaped(column_->texts.at(cell).toUtf8());
            line += text;
            return;
        }
        case SnapshotColumn::Kind::DateTime:
            line += SnapshotColumn::isoDateTime(cell);
            return;
        case SnapshotColumn::Kind::Other:
            line += otherText(column_->others.at(cell));
            return;
        }
    }

private:
    static QByteArray escaped(const QByteArray& text)
    {
        QByteArray out;
        out.reserve(text.size());
        for (const char c : text) {
            switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
            }
        }
        return out;
    }
    static QByteArray realText(double value)
    {
        if (std::isnan(value))
            return "NaN";
        if (std::isinf(value))
            return value > 0 ? "Infinity" : "-Infinity";
        return QByteArray::number(value, 'g', 17);
    }
    static QByteArray otherText(const QVariant& value)
    {
        if (value.typeId() == QMetaType::QByteArray) // bytea's hex form, its backslash escaped
            return "\\\\x" + value.toByteArray().toHex();
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        return escaped(value.toString().toUtf8());
    }

    const SnapshotColumn* column_;
    std::vector<QByteArray> escaped_; // by the index of the column's text
};

} // namespace

void PgConnection::ResultDeleter::operator()(pg_result* result) const
{
    PQclear(result);
}

PgConnection::PgConnection(QString place) : place_(std::move(place))
{
}

PgConnection::~PgConnection()
{
    PQfinish(conn_);
}

QString PgConnection::withoutPassword(const QString& url)
{
    for (const QLatin1String scheme : {QLatin1String("postgresql://"), QLatin1String("postgres://")})
        if (url.startsWith(scheme, Qt::CaseInsensitive))
            return uriWithoutPassword(url, scheme.size());
    return keywordsWithoutPassword(url);
}

std::unique_ptr<PgConnection> PgConnection::open(const QString& url)
{
    const QString place = withoutPassword(url);
    char* parseError = nullptr;
    const QByteArray utf8 = url.toUtf8();
    if (PQconninfoOption* parsed = PQconninfoParse(utf8.constData(), &parseError)) {
        PQconninfoFree(parsed);
    } else {
        QString said = QString::fromUtf8(parseError ? parseError : "").trimmed();
        PQfreemem(parseError);
        said.replace(url, place); // libpq quotes the address, password and all
        throw DbError(DbError::Cause::BadUrl, place, said);
    }
    // The names are sent in UTF-8 whatever the database's own encoding.
    const char* const keywords[] = {"dbname", "client_encoding", "application_name", nullptr};
    const char* const values[] = {utf8.constData(), "UTF8", "pedassess", nullptr};
    std::unique_ptr<PgConnection> connection(new PgConnection(place));
    connection->conn_ = PQconnectStartParams(keywords, values, 1);
    if (!connection->conn_)
        throw DbError(DbError::Cause::Other, place, QStringLiteral("out of memory"));
    PQsetErrorVerbosity(connection->conn_, PQERRORS_VERBOSE); // the SQLSTATE of a refusal too
    bool timedOut = false;
    if (!finishConnecting(connection->conn_, PQconnectPoll, &timedOut))
        failConnecting(connection->conn_, place, timedOut ? QStringLiteral("timeout expired") : QString());
    connection->prepareSession();
    return connection;
}

void PgConnection::prepareSession()
{
    // Dates come out as "2026-03-05 14:07:31", whatever the server's DateStyle; the server's
    // notices ("already exists, skipping") are not for the user, and libpq would print them.
    Result result(PQexec(conn_, "set datestyle = 'ISO, YMD'; set client_min_messages = warning"));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        const ServerText said = serverText(PQresultErrorMessage(result.get()));
        throw DbError(causeOf(said.state, true, conn_, said.text), place_, said.text);
    }
}

void PgConnection::ensureConnected()
{
    if (PQstatus(conn_) != CONNECTION_BAD)
        return;
    // Inside a transaction a new connection would quietly lose what the transaction did.
    if (inTransaction())
        throw DbError(DbError::Cause::ConnectionLost, place_, serverText(PQerrorMessage(conn_)).text);
    bool timedOut = false;
    if (!PQresetStart(conn_) || !finishConnecting(conn_, PQresetPoll, &timedOut))
        failConnecting(conn_, place_, timedOut ? QStringLiteral("timeout expired") : QString());
    prepareSession();
}

PgConnection::Positional PgConnection::positional(const QString& sql)
{
    Positional out;
    QString text;
    text.reserve(sql.size() + 8);
    const auto isNameStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    const auto isNamePart = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = sql.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? sql.size() : close + 1;
            text += sql.mid(i, end - i);
            i = end - 1;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char(':')) {
            text += QLatin1String("::");
            ++i;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && isNameStart(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNamePart(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            qsizetype number = out.names.indexOf(name);
            if (number < 0) {
                out.names << name;
                number = out.names.size() - 1;
            }
            text += QLatin1Char('$') + QString::number(number + 1);
            i = end - 1;
        } else {
            text += c;
        }
    }
    out.sql = text.toUtf8();
    return out;
}

PgConnection::Result PgConnection::run(const QString& sql, const ParamMap& params)
{
    ensureConnected();
    const Positional statement = positional(sql);
    const Bound bound(statement.names, params);
    Result result(PQexecParams(conn_, statement.sql.constData(), bound.count(), bound.types(), bound.values(),
                               bound.lengths(), bound.formats(), 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (result && (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK))
        return result;
    fail(result.get());
}

void PgConnection::fail(const pg_result* result)
{
    ServerText said;
    if (result && *PQresultErrorMessage(result)) {
        said.state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        char* text = PQresultVerboseErrorMessage(result, PQERRORS_DEFAULT, PQSHOW_CONTEXT_NEVER);
        said.text = QString::fromUtf8(text).trimmed();
        PQfreemem(text);
    }
    if (said.text.isEmpty())
        said = serverText(PQerrorMessage(conn_));
    throw DbError(causeOf(said.state, false, conn_, said.text), place_, said.text);
}

void PgConnection::appendRows(const QByteArray& table, const QByteArrayList& columns, const Snapshot& rows)
{
    ensureConnected();
    const QByteArray statement = "copy " + table + " (" + columns.join(',') + ") from stdin";
    const Result started(PQexec(conn_, statement.constData()));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN)
        fail(started.get());
    // After the end of a COPY the server says how it went, then that nothing more follows.
    Result outcome;
    const auto finish = [&](const char* refusal) {
        const int ended = PQputCopyEnd(conn_, refusal);
        outcome.reset(PQgetResult(conn_));
        while (Result(PQgetResult(conn_))) {
        }
        return ended == 1 && PQresultStatus(outcome.get()) == PGRES_COMMAND_OK;
    };
    bool sent = false;
    try {
        sent = sendCopyRows(rows);
    } catch (...) {
        finish("the program stopped the copy");
        throw;
    }
    if (!sent) {
        const ServerText said = serverText(PQerrorMessage(conn_));
        finish("the rows could not be sent");
        throw DbError(causeOf(said.state, false, conn_, said.text), place_, said.text);
    }
    if (!finish(nullptr))
        fail(outcome.get());
}

bool PgConnection::sendCopyRows(const Snapshot& rows)
{
    constexpr qsizetype kChunk = 1 << 20;
    std::vector<CopyCells> columns(rows.data.begin(), rows.data.end());
    QByteArray chunk;
    chunk.reserve(kChunk + 4096);
    for (int row = 0; row < rows.rowCount; ++row) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0)
                chunk += '\t';
            columns[c].append(chunk, row);
        }
        chunk += '\n';
        if (chunk.size() >= kChunk || row + 1 == rows.rowCount) {
            if (PQputCopyData(conn_, chunk.constData(), int(chunk.size())) != 1)
                return false;
            chunk.clear();
        }
    }
    return true;
}

Snapshot PgConnection::fetch(const QString& sql, const ParamMap& params)
{
    const Result result = run(sql, params);
    const PGresult* r = result.get();
    Snapshot snapshot;
    const int columns = PQnfields(r);
    snapshot.rowCount = PQntuples(r);
    snapshot.data.resize(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        snapshot.columns << QString::fromUtf8(PQfname(r, c));
        SnapshotColumn& column = snapshot.data[size_t(c)];
        column.kinds.reserve(size_t(snapshot.rowCount));
        column.cells.reserve(size_t(snapshot.rowCount));
        PgColumnReader reader(column, PQftype(r, c));
        for (int row = 0; row < snapshot.rowCount; ++row)
            reader.read(r, row, c);
        reader.finish();
    }
    return snapshot;
}

qint64 PgConnection::execute(const QString& sql, const ParamMap& params)
{
    const Result result = run(sql, params);
    return QByteArray(PQcmdTuples(result.get())).toLongLong();
}

QStringList PgConnection::tableNames()
{
    QStringList names;
    const Snapshot s = fetch(QStringLiteral("select tablename::text from pg_catalog.pg_tables "
                                            "where schemaname = any (current_schemas(false))"),
                             {});
    for (int row = 0; row < s.rowCount; ++row)
        names << s.value(row, 0).toString();
    return names;
}

void PgConnection::begin()
{
    execute(QStringLiteral("begin"), {});
}

void PgConnection::beginReading()
{
    execute(QStringLiteral("begin isolation level repeatable read read only"), {});
}

void PgConnection::commit()
{
    execute(QStringLiteral("commit"), {});
}

void PgConnection::rollback() noexcept
{
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
        PQclear(PQexec(conn_, "rollback"));
}
