/*
 * Reads stored self-assessment results and their per-item answers from a database, and writes new
 * ones. storedResultAt turns a query row into a StoredResult, and previousResult runs the
 * earlier-results query to find the result before a given one. Answers live in the otvety table,
 * keyed by result id. storeWithResult writes the rez row, looks up its id and inserts the answers,
 * all inside one connection transaction. of returns no value at all when the table is absent.
 */
#include "data/storedresults.h"

#include "data/dberror.h"
#include "data/query.h"

#include <QRegularExpression>

ParamMap params::earlierResults(const QVariant& userId, const QDateTime& before)
{
    return {{QStringLiteral("p1"), userId}, {QStringLiteral("p2"), before}};
}

StoredResult storedResultAt(const Query& query, int row)
{
    StoredResult result;
    // Over users joined with rez, the columns of rez come last: its id is the last "id".
    result.id = query.value(row, int(query.fieldNames().lastIndexOf(columns::id)));
    result.userId = query.value(row, QStringLiteral("id_user"));
    result.fio = query.value(row, columns::fio).toString();
    result.date = query.value(row, columns::date).toDateTime();
    // Percentages are read by column name, so the join's column order does not matter for s1..s9.
    result.percentages = percentagesAt(query, row);
    return result;
}

namespace answers {

bool tableExists(Connection& connection)
{
    return connection.tableNames().contains(sql::answersTable, Qt::CaseInsensitive);
}

void createTable(Connection& connection)
{
    connection.execute(sql::createAnswersTable, {});
    connection.execute(sql::createAnswersIndex, {});
    connection.execute(sql::createResultsByUserIndex, {});
}

qint64 storeWithResult(Connection& connection, const QVariant& userId, const SectionPercentages& percentages,
                       const std::vector<AnswerPlace>& places)
{
    qint64 id = 0;
    connection.transaction([&] {
        connection.execute(sql::storeResult, params::result(userId, percentages));
        // The user's newest id is this one: the same user does not finish twice at once.
        id = connection.fetch(sql::lastResultOfUser, params::user(userId)).value(0, 0).toLongLong();
        insert(connection, id, places);
    });
    return id;
}

void insert(Connection& connection, qint64 resultId, const std::vector<AnswerPlace>& places)
{
    // Many rows per statement; the engine takes at most 500 rows in one VALUES list. The
    // places are written as literals: whole numbers and a section key checked here.
    static const QRegularExpression sectionKey(QStringLiteral("^s[1-9]$"));
    // At 200 rows per statement, 450 places are written as three statements of 200, 200 and 50
    // rows.
    constexpr size_t kRowsPerStatement = 200;
    for (size_t from = 0; from < places.size(); from += kRowsPerStatement) {
        QString statement = QStringLiteral("insert into otvety (id_rez,razdel,punkt,nomer) VALUES ");
        for (size_t i = from; i < places.size() && i < from + kRowsPerStatement; ++i) {
            const AnswerPlace& p = places[i];
            // A section not of the form s1..s9 throws before this batch is executed.
            if (!sectionKey.match(p.section).hasMatch())
                throw DbError(QStringLiteral("Неизвестный раздел анкеты «%1».").arg(p.section));
            // The first row of a batch has no leading comma, and every row repeats :p1.
            statement += QStringLiteral("%1(:p1,'%2',%3,%4)")
                             .arg(i == from ? QString() : QStringLiteral(","), p.section)
                             .arg(p.item)
                             .arg(p.option);
        }
        // params::user binds the result id to p1, the only placeholder in the batch.
        connection.execute(statement, params::user(resultId));
    }
}

std::optional<std::vector<AnswerPlace>> of(Connection& connection, const QVariant& resultId)
{
    // No value, rather than an empty list, means the result has no id or the database has no
    // answers table. An existing table with no rows for the result gives an empty list.
    if (resultId.isNull() || !tableExists(connection))
        return std::nullopt;
    std::vector<AnswerPlace> places;
    const Snapshot s = connection.fetch(sql::answersOfResult, params::user(resultId));
    for (int row = 0; row < s.rowCount; ++row)
        places.push_back({s.value(row, 0).toString(), s.value(row, 1).toInt(), s.value(row, 2).toInt()});
    return places;
}

} // namespace answers

std::optional<StoredResult> previousResult(Connection& connection, const StoredResult& result)
{
    Query earlier(connection, sql::earlierResults);
    earlier.setParams(params::earlierResults(result.userId, result.date));
    earlier.open();
    // Row 0 of the earlier-results query is taken as the previous result, and an empty query means
    // there is none.
    if (earlier.recordCount() == 0)
        return std::nullopt;
    StoredResult previous = storedResultAt(earlier, 0);
    // The name is carried over from the given result rather than read from the row.
    previous.fio = result.fio;
    return previous;
}
