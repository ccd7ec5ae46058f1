// export, copy and upgrade: the rows of a database written elsewhere, or its tables brought
// up to date.

#include "data/Unit2.h"
#include "data/connect.h"
#include "data/dberror.h"
#include "data/drafts.h"
#include "data/query.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "exports/resulttable.h"
#include "tools/db/tool.h"

#include <QFileInfo>

namespace dbtool {

int exportResults(const Options& options)
{
    const bool workbook = options.format == QLatin1String("xlsx");
    if ((!workbook && options.format != QLatin1String("csv")) || options.outFile.isEmpty())
        return usage();
    const auto connection = DataModule2::openDatabase(options.url.isEmpty() ? dbsettings::locationOf(options.file)
                                                                            : DatabaseLocation::ofServer(options.url));
    Query all(*connection, sql::allResults);
    all.open();
    all.applyFilter(filters::nameContains(options.filter));
    const ResultTable table = resultTableOf(all, statisticsExportColumns(), options.filter);
    try {
        writeExport(table, workbook ? ExportFormat::Workbook : ExportFormat::Csv, options.outFile);
    } catch (const ExportError& e) {
        err() << e.sentence() << "\n" << e.detail() << "\n";
        return 1;
    }
    out() << "Выгружено результатов: " << table.rows.size() << ", файл "
          << QFileInfo(options.outFile).absoluteFilePath() << "\n";
    return 0;
}

namespace {

// An existing database to copy into, with its tables made where it has none.
std::unique_ptr<Connection> openTarget(const DatabaseLocation& location)
{
    if (!location.onServer() && !QFileInfo::exists(location.file))
        return createDatabase(location);
    std::unique_ptr<Connection> connection = openConnection(location);
    if (!schema::hasTables(*connection))
        schema::createTables(*connection);
    schema::requireTables(*connection);
    return connection;
}

qint64 countOf(Connection& connection, const QString& table)
{
    return connection.fetch(QStringLiteral("select count(*) from ") + table, {}).value(0, 0).toLongLong();
}

// Writes every row of a snapshot with the statement, its values in the snapshot's order.
void insertAll(Connection& target, const QString& statement, const Snapshot& rows)
{
    for (int r = 0; r < rows.rowCount; ++r)
        target.execute(statement, params::row(rows.row(r)));
}

} // namespace

int copy(const Options& options)
{
    if (options.from.isEmpty() || options.to.isEmpty())
        return usage();
    std::unique_ptr<Connection> source = openConnection(dbsettings::locationOf(options.from));
    schema::requireTables(*source);
    std::unique_ptr<Connection> target = openTarget(dbsettings::locationOf(options.to));
    Snapshot users, results;
    source->transaction([&] {
        users = source->fetch(sql::everyUser, {});
        results = source->fetch(sql::everyResult, {});
    });
    target->transaction([&] {
        // A second copy would add the rows again, or clash with their ids: only into no rows.
        const qint64 present = countOf(*target, QStringLiteral("users")) + countOf(*target, QStringLiteral("rez"));
        if (present > 0)
            throw DbError(QStringLiteral("В базе данных «%1» уже есть записи (%2); копирование делается только в "
                                         "пустую базу данных. Ничего не скопировано.")
                              .arg(target->place(), QStringLiteral("пользователей: %1, результатов: %2")
                                                        .arg(countOf(*target, QStringLiteral("users")))
                                                        .arg(countOf(*target, QStringLiteral("rez")))));
        insertAll(*target, sql::copyUser, users);
        insertAll(*target, sql::copyResult, results);
        schema::continueIdsAfterCopy(*target);
    });
    out() << "Скопировано из " << source->place() << " в " << target->place() << ": пользователей " << users.rowCount
          << ", результатов " << results.rowCount << "\n";
    return 0;
}

int upgrade(const Options& options)
{
    auto connection = SqliteConnection::open(options.file, dbsettings::databasePassword());
    schema::requireTables(*connection);
    const QString file = connection->path();
    const bool hadAnswers = answers::tableExists(*connection);
    const bool hadDrafts = drafts::tableExists(*connection);
    // The answers refer to a result by its id.
    if (!hadAnswers) {
        try {
            connection->fetch(QStringLiteral("select id from rez where 0"), {});
        } catch (const DbError& e) {
            err() << "В таблице результатов (rez) файла " << file
                  << " нет столбца id, и ответы не к чему привязать. Файл не изменён; обновите его вручную "
                     "или создайте новый командой «pedassess-db init».\n"
                  << e.engineText() << "\n";
            return 1;
        }
    }
    connection->transaction([&] {
        if (hadAnswers) // a file of an earlier version of this command may lack the index alone
            connection->execute(sql::createResultsByUserIndex, {});
        else
            answers::createTable(*connection);
        if (!hadDrafts)
            drafts::createTable(*connection);
    });
    if (hadAnswers)
        out() << "В файле " << file << " таблица ответов уже есть; строки не изменены.\n";
    else
        out() << "В файл " << file << " добавлена таблица ответов (otvety); прежние строки не изменены.\n";
    if (hadDrafts)
        out() << "Таблица незавершённых анкет (chernovik) уже есть.\n";
    else
        out() << "Добавлена таблица незавершённых анкет (chernovik).\n";
    return 0;
}

} // namespace dbtool
