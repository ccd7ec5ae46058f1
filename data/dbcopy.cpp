/*
 * Copies the program's tables from one connection into another, inside a read transaction on the
 * source and one write transaction on the target. copyDatabase picks the listed tables the source
 * has and counts their rows only when a progress callback is given. Inside the target transaction
 * it creates missing tables, refuses a target that holds rows, copies each table through
 * copyTable, and lets ids continue after the copied ones. copyTable walks a table in key order: it
 * fetches the key kBatchRows rows ahead, then copies every row up to that key. Progress adds up
 * across tables through the one batchCopied lambda.
 */
#include "data/dbcopy.h"

#include "data/database.h"
#include "data/dberror.h"
#include "data/drafts.h"
#include "data/schema.h"
#include "data/storedresults.h"

namespace dbcopy {

namespace {

// A table as it is copied: its columns, and the one its rows are read in batches by.
struct TableLayout {
    // Used both in SQL text and, case-insensitively, against the names tableNames() reports.
    QString name;
    QStringList columns;
    QString key;
    // The Russian word for what the rows are, used in the refusal message and returned in
    // CopiedTable.
    QString shown;
};

// Tables are checked and copied in this order; the static is built once, on the first call.
const std::vector<TableLayout>& tables()
{
    static const std::vector<TableLayout> layouts{
        {QStringLiteral("users"),
         {QStringLiteral("id"), QStringLiteral("fio"), QStringLiteral("id_dolg"), QStringLiteral("pass"),
          QStringLiteral("id_rol")},
         QStringLiteral("id"),
         QStringLiteral("пользователей")},
        {QStringLiteral("rez"),
         {QStringLiteral("id"), QStringLiteral("id_user"), QStringLiteral("dat"), QStringLiteral("s1"),
          QStringLiteral("s2"), QStringLiteral("s3"), QStringLiteral("s4"), QStringLiteral("s5"), QStringLiteral("s6"),
          QStringLiteral("s7"), QStringLiteral("s8"), QStringLiteral("s9")},
         QStringLiteral("id"),
         QStringLiteral("результатов")},
        {sql::answersTable,
         {QStringLiteral("id_rez"), QStringLiteral("razdel"), QStringLiteral("punkt"), QStringLiteral("nomer")},
         QStringLiteral("id_rez"),
         QStringLiteral("ответов")},
        {sql::draftsTable,
         {QStringLiteral("id_user"), QStringLiteral("razdel"), QStringLiteral("punkt"), QStringLiteral("nomer"),
          QStringLiteral("stranica"), QStringLiteral("dat")},
         QStringLiteral("id_user"),
         QStringLiteral("отметок незавершённых анкет")},
    };
    return layouts;
}

// Rows read at a time: a few megabytes on either side.
constexpr int kBatchRows = 50000;

qint64 countOf(Connection& connection, const QString& table)
{
    // The first cell of the one-row result, read as a 64-bit count.
    return connection.fetch(QStringLiteral("select count(*) from ") + table, {}).value(0, 0).toLongLong();
}

// A second copy would add the rows again, or clash with their ids: only into no rows.
void refuseTargetWithRows(Connection& target)
{
    const QStringList present = target.tableNames();
    QStringList counts;
    qint64 rows = 0;
    for (const TableLayout& table : tables()) {
        // A table the target lacks counts as 0 rather than being queried.
        const qint64 count = present.contains(table.name, Qt::CaseInsensitive) ? countOf(target, table.name) : 0;
        rows += count;
        // One entry per table, e.g. "результатов: 3", so the message shows where the rows are.
        counts << QStringLiteral("%1: %2").arg(table.shown).arg(count);
    }
    // A single row in any table refuses the whole copy.
    if (rows > 0)
        throw DbError(QStringLiteral("В базе данных «%1» уже есть записи (%2); копирование делается только в "
                                     "пустую базу данных. Ничего не скопировано.")
                          .arg(target.place(), counts.join(QStringLiteral(", "))));
}

// Copies the rows of one table in batches by its key: each batch ends at the key of the row
// kBatchRows further on, so that rows sharing a key stay in one batch; rows without a key
// come last.
qint64 copyTable(Connection& source, Connection& target, const TableLayout& table,
                 const std::function<void(qint64 rows)>& batchCopied)
{
    // The literal %1 survives this arg() call as the condition placeholder, filled per batch: e.g.
    // "select id, id_user, … from rez where %1 order by id".
    const QString rowsWhere =
        QStringLiteral("select %1 from %2 where %3 order by %4")
            .arg(table.columns.join(QStringLiteral(", ")), table.name, QStringLiteral("%1"), table.key);
    // Gives the key of the (kBatchRows + 1)th row past the last copied key; an empty result means
    // no more than kBatchRows rows remain.
    const QString nextBound = QStringLiteral("select %1 from %2 where %3 order by %1 limit 1 offset %4")
                                  .arg(table.key, table.name, QStringLiteral("%1"), QString::number(kBatchRows));
    qint64 copied = 0;
    // Every batch reaches batchCopied, even one of zero rows, such as the final null-key pass on a
    // table without null keys.
    const auto copyRows = [&](const QString& condition, const ParamMap& params) {
        const Snapshot rows = source.fetch(rowsWhere.arg(condition), params);
        target.insertRows(table.name, table.columns, rows);
        copied += rows.rowCount;
        batchCopied(rows.rowCount);
    };
    QVariant after; // the last key copied; null before the first batch
    for (;;) {
        const QString from =
            after.isNull() ? table.key + QStringLiteral(" is not null") : table.key + QStringLiteral(" > :p1");
        // With ids 1..120000: the bound is 50001, so ids ≤ 50001 are copied; next, ids > 50001
        // give the bound 100002; then 17998 rows remain, no bound is found, and the rest are
        // copied: 120000 rows in all.
        const Snapshot bound = source.fetch(nextBound.arg(from), {{QStringLiteral("p1"), after}});
        // This branch also ends an empty table, with one empty batch.
        if (bound.isEmpty()) {
            copyRows(from, {{QStringLiteral("p1"), after}});
            break;
        }
        // "<= bound" takes every row sharing the bound key, and the next pass starts at "> bound".
        // Rows of one id_rez in the answers are therefore neither split nor copied twice.
        copyRows(from + QStringLiteral(" and ") + table.key + QStringLiteral(" <= :p2"),
                 {{QStringLiteral("p1"), after}, {QStringLiteral("p2"), bound.value(0, 0)}});
        after = bound.value(0, 0);
    }
    // Comparisons never match a null key, so such rows are never in a keyed batch; they come here
    // in one batch, whatever their number.
    copyRows(table.key + QStringLiteral(" is null"), {});
    return copied;
}

} // namespace

std::vector<CopiedTable> copyDatabase(Connection& source, Connection& target, const ProgressCallback& progress)
{
    std::vector<CopiedTable> copied;
    // The counts and every batch read the same state of the source.
    source.readTransaction([&] {
        schema::requireTables(source);
        const QStringList present = source.tableNames();
        std::vector<TableLayout> copiedTables;
        qint64 total = 0;
        for (const TableLayout& table : tables()) {
            // A table the source lacks is skipped and left out of the result.
            if (present.contains(table.name, Qt::CaseInsensitive)) {
                copiedTables.push_back(table);
                // Without a callback nothing is counted and the total stays 0.
                total += progress ? countOf(source, table.name) : 0;
            }
        }
        qint64 done = 0;
        const auto batchCopied = [&](qint64 rows) {
            done += rows;
            if (progress)
                progress(done, total);
        };
        target.transaction([&] {
            // The target must have every table before the rows are checked and inserted.
            schema::createMissingTables(target);
            refuseTargetWithRows(target);
            for (const TableLayout& table : copiedTables)
                copied.push_back({table.name, table.shown, copyTable(source, target, table, batchCopied)});
            // Runs after all rows are in, since the copied rows keep their ids.
            schema::continueIdsAfterCopy(target);
        });
    });
    // Filled inside both transactions; when anything throws, the exception leaves here and nothing
    // is returned.
    return copied;
}

} // namespace dbcopy
