// export, copy and upgrade: the rows of a database written elsewhere, or its tables brought
// up to date.

#include "data/Unit2.h"
#include "data/connect.h"
#include "data/dbcopy.h"
#include "data/dberror.h"
#include "data/drafts.h"
#include "data/filecare.h"
#include "data/query.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "exports/resulttable.h"
#include "tools/db/progress.h"
#include "tools/db/tool.h"

#include <QFile>
#include <QFileInfo>

namespace dbtool {

int exportResults(const Options& options)
{
    // Only "xlsx" or "csv" with an output file is accepted; anything else shows the usage.
    const bool workbook = options.format == QLatin1String("xlsx");
    if ((!workbook && options.format != QLatin1String("csv")) || options.outFile.isEmpty())
        return usage();
    // A URL takes precedence over the file.
    const auto connection = DataModule2::openDatabase(options.url.isEmpty() ? dbsettings::locationOf(options.file)
                                                                            : DatabaseLocation::ofServer(options.url));
    Query all(*connection, sql::allResults);
    all.open();
    // The same filter text narrows the query and is also passed on to the table.
    all.applyFilter(filters::nameContains(options.filter));
    const ResultTable table = resultTableOf(all, statisticsExportColumns(), options.filter);
    // Only ExportError is turned into exit code 1 here; a DbError from opening or reading reaches
    // the caller.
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

void reportCopied(const Connection& source, const Connection& target, const std::vector<dbcopy::CopiedTable>& copied)
{
    QStringList counts;
    // Each table becomes its shown name and row count, such as "users 3".
    for (const dbcopy::CopiedTable& table : copied)
        counts << QStringLiteral("%1 %2").arg(table.shown).arg(table.rows);
    out() << "Скопировано из " << source.place() << " в " << target.place() << ": " << counts.join(QStringLiteral(", "))
          << "\n";
}

void removeUnfinished(const QString& part)
{
    QFile::remove(part);
    // The "-journal" file is the SQLite rollback journal kept beside the database file.
    QFile::remove(part + QStringLiteral("-journal"));
}

// A copy into a file that is not there yet: made under a name of its own beside it, with a
// key and a mode as init gives them, and put in place once whole; on failure nothing is left.
int copyIntoNewFile(const Options& options, Connection& source, const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    // The absent-file check is repeated on the absolute path, before any group or key work.
    SqliteConnection::requireAbsent(file);
    const std::optional<gid_t> group = groupOf(options);
    const QString part = file + QStringLiteral(".part");
    // A ".part" file and its journal left by an earlier killed copy are removed first.
    removeUnfinished(part); // left by a copy that was killed
    const QString key = keyForNewFile(options);
    std::vector<dbcopy::CopiedTable> copied;
    QString target;
    try {
        auto connection = SqliteConnection::open(part, key, SqliteConnection::Mode::CreateNew);
        // The mode and group are set before any row is written.
        protectDatabaseFile(part, group);
        Progress progress(QStringLiteral("Скопировано строк"));
        copied = dbcopy::copyDatabase(source, *connection, progress.callback());
        // The connection is closed before the file is moved into place, so its writes are finished
        // and its handle is released.
        connection.reset();
        filecare::placeNewFile(part, file);
    } catch (...) {
        removeUnfinished(part);
        throw;
    }
    // The placed file is reopened under its final name so the report shows that path.
    const auto placed = SqliteConnection::open(file, key);
    reportCopied(source, *placed, copied);
    printKey(options, key);
    hintWhereTheProgramLooks(file);
    return 0;
}

// The database upgrade works on: the one named, else the one the program opens.
DatabaseLocation upgradedLocation(const Options& options)
{
    if (!options.url.isEmpty())
        return DatabaseLocation::ofServer(options.url);
    // Only a file given with --file overrides the settings. Otherwise the location the settings
    // name is used, which may be a server.
    return options.fileNamed ? dbsettings::locationOf(options.file) : dbsettings::location();
}

} // namespace

int copy(const Options& options)
{
    if (options.from.isEmpty() || options.to.isEmpty())
        return usage();
    const std::unique_ptr<Connection> source = openConnection(dbsettings::locationOf(options.from));
    const DatabaseLocation to = dbsettings::locationOf(options.to);
    // A target counts as a new file only when it is not on a server and nothing exists at that
    // path. QFileInfo::exists follows links, so a dangling symlink reports false; the isSymLink
    // test keeps such a target off the new-file path.
    if (!to.onServer() && !QFileInfo::exists(to.file) && !QFileInfo(to.file).isSymLink())
        return copyIntoNewFile(options, *source, to.file);
    const std::unique_ptr<Connection> target = openConnection(to);
    std::vector<dbcopy::CopiedTable> copied;
    {
        Progress progress(QStringLiteral("Скопировано строк"));
        copied = dbcopy::copyDatabase(*source, *target, progress.callback());
    }
    reportCopied(*source, *target, copied);
    return 0;
}

int upgrade(const Options& options)
{
    const std::unique_ptr<Connection> connection = openConnection(upgradedLocation(options));
    schema::requireTables(*connection);
    const QString place = connection->place();
    // Whether the answers table was present is recorded before anything is made, since it decides
    // the check that follows.
    const bool hadAnswers = answers::tableExists(*connection);
    // The answers refer to a result by its id.
    if (!hadAnswers) {
        try {
            // "where 1 = 0" returns no rows. The statement only fails if rez has no id column, and
            // then the tool exits with 1 having changed nothing.
            connection->fetch(QStringLiteral("select id from rez where 1 = 0"), {});
        } catch (const DbError& e) {
            err() << "В таблице результатов (rez) базы данных «" << place
                  << "» нет столбца id, и ответы не к чему привязать. База данных не изменена; обновите её вручную "
                     "или создайте новую командой «pedassess-db init».\n"
                  << e.engineText() << "\n";
            return 1;
        }
    }
    // Name ordering is checked before the transaction so that the message after it reflects the
    // state beforehand.
    const bool namesOrdered = schema::namesInRussianOrder(*connection);
    QStringList made;
    // The missing tables and the rebuilt users table are made in one transaction.
    connection->transaction([&] {
        made = schema::createMissingTables(*connection);
        if (!namesOrdered)
            schema::orderNamesInRussian(*connection);
    });
    // made lists only the tables this run created, so a database that already had them gets the
    // "already there" lines.
    if (made.contains(sql::answersTable))
        out() << "В базу данных «" << place << "» добавлена таблица ответов (otvety); прежние строки не изменены.\n";
    else
        out() << "В базе данных «" << place << "» таблица ответов уже есть; строки не изменены.\n";
    if (made.contains(sql::draftsTable))
        out() << "Добавлена таблица незавершённых анкет (chernovik).\n";
    else
        out() << "Таблица незавершённых анкет (chernovik) уже есть.\n";
    if (!namesOrdered)
        out() << "Таблица пользователей (users) перестроена: имена теперь упорядочены по русскому алфавиту "
                 "(«Абрамов» перед «Ёлкиной»); номера пользователей и все столбцы сохранены.\n";
    return 0;
}

} // namespace dbtool
