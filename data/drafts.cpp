/*
 * Keeps a user's ticked answer places in the chernovik table between runs. save replaces the
 * user's rows inside one transaction: it deletes them, then inserts every place in multi-row
 * statements, with the page key on each row. load reads them back sorted and takes the time and
 * page from the first row, and clear deletes them. createTable gives the time column a default for
 * each engine, so no caller passes it. Section keys pass checkedSection before they are written
 * into a statement.
 */
#include "data/drafts.h"

#include "data/dberror.h"
#include "data/statements.h"

#include <QRegularExpression>

namespace {

const QString kDelete = QStringLiteral("delete from chernovik where id_user=:p1");
const QString kLoad = QStringLiteral("select razdel, punkt, nomer, dat, stranica from chernovik where id_user=:p1 "
                                     "order by razdel, punkt, nomer");

// A section key, checked before it is written into a statement as a literal.
QString checkedSection(const QString& key)
{
    // Only an s and one digit from 1 to 9 pass, so "s10" or "s0" throw and no quote can reach the
    // literal.
    static const QRegularExpression sectionKey(QStringLiteral("^s[1-9]$"));
    if (!sectionKey.match(key).hasMatch())
        throw DbError(QStringLiteral("Неизвестный раздел анкеты «%1».").arg(key));
    return key;
}

} // namespace

namespace drafts {

bool tableExists(Connection& connection)
{
    return connection.tableNames().contains(sql::draftsTable, Qt::CaseInsensitive);
}

void createTable(Connection& connection)
{
    // The engine fills dat when a row is inserted, in whole seconds of local time.
    const QString dated = connection.engine() == Connection::Engine::Postgres
                              ? QStringLiteral("dat timestamp(0) not null default localtimestamp(0)")
                              : QStringLiteral("dat datetime not null default (datetime('now', 'localtime'))");
    connection.execute(QStringLiteral("create table chernovik (id_user integer not null, razdel text not null, "
                                      "punkt integer not null, nomer integer not null, stranica text, %1)")
                           .arg(dated),
                       {});
    connection.execute(QStringLiteral("create index chernovik_id_user on chernovik (id_user)"), {});
}

void save(Connection& connection, const QVariant& userId, const std::vector<AnswerPlace>& places, const QString& page)
{
    // The page is checked before the transaction starts, so a bad page throws before any row is
    // deleted.
    const QString shown = checkedSection(page);
    connection.transaction([&] {
        // Deleting first makes the new rows replace the old ones rather than add to them. An empty
        // places list leaves no rows, and load then returns nothing.
        connection.execute(kDelete, params::user(userId));
        // Many rows per statement (the engine takes at most 500 in one VALUES list); the
        // places go in as literals: whole numbers and checked section keys.
        constexpr size_t kRowsPerStatement = 200;
        // With 450 places this makes three statements, for rows 0–199, 200–399 and 400–449, each
        // binding the user as :p1.
        for (size_t from = 0; from < places.size(); from += kRowsPerStatement) {
            QString statement = QStringLiteral("insert into chernovik (id_user,razdel,punkt,nomer,stranica) VALUES ");
            for (size_t i = from; i < places.size() && i < from + kRowsPerStatement; ++i) {
                const AnswerPlace& p = places[i];
                statement += QStringLiteral("%1(:p1,'%2',%3,%4,'%5')")
                                 .arg(i == from ? QString() : QStringLiteral(","), checkedSection(p.section))
                                 .arg(p.item)
                                 .arg(p.option)
                                 .arg(shown);
            }
            connection.execute(statement, params::user(userId));
        }
    });
}

std::optional<Draft> load(Connection& connection, const QVariant& userId)
{
    const Snapshot s = connection.fetch(kLoad, params::user(userId));
    if (s.isEmpty())
        return std::nullopt;
    Draft draft;
    // Single-digit section keys sort as text in section order.
    for (int row = 0; row < s.rowCount; ++row)
        draft.places.push_back({s.value(row, 0).toString(), s.value(row, 1).toInt(), s.value(row, 2).toInt()});
    // Every row of one save has the same time and page.
    draft.saved = s.value(0, 3).toDateTime();
    draft.page = s.value(0, 4).toString();
    return draft;
}

void clear(Connection& connection, const QVariant& userId)
{
    connection.execute(kDelete, params::user(userId));
}

} // namespace drafts
