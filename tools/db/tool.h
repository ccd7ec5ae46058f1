#pragma once

// pedassess-db: creates databases for the program, as files or on a PostgreSQL server, and
// copies one into another; it never overwrites or adds to one that holds data.
//   pedassess-db init [--file F | --url URL] [--admin NAME] [--generate-password]
//                     [--system] [--group NAME] [--show-key]
//     A new file, or the tables in an empty database on a server, with the first
//     administrator, whose name and password are asked on the terminal, or read as two
//     lines from standard input when it is not a terminal. Unless a key is set (variable or
//     settings), a new file gets a random key of its own, stored in the user's settings file
//     (--system: the computer's); the file and the settings file are readable by their owner
//     only, or also by the group NAME. The key is printed only with --show-key.
//   pedassess-db demo [--file F | --url URL] [--teachers N --results M [--without-answers]]
//                     [--system] [--group NAME] [--show-key]
//     The same with an administrator and teachers with results spread over months, to try
//     every window; with N and M, N teachers sharing one password and M results in all.
//     The generated passwords are printed once. Each result comes with the statements
//     ticked for it, and its percentages are those of these statements; with
//     --without-answers (large files for measurements) the results alone are kept, as in a
//     file whose results were stored before it had the table of answers.
//   pedassess-db upgrade [--file F | --url URL]
//     Adds to an older database (by default the one the program opens: the server in the
//     settings, else the file) the table that keeps the statements ticked for each result,
//     the one that keeps the ticks of an unfinished questionnaire and the index of results by
//     user and date; changes no row, and leaves a database that has them as it is. A users
//     table made without the program's collation (names in the order of their codes) is
//     rebuilt with it, every row with its id kept.
//   pedassess-db config
//     The settings in force and where each comes from; secrets are never printed.
//   pedassess-db rekey [--file F] [--system] [--group NAME] [--show-key]
//     A new random key for an existing file: a copy under the new key is checked before it
//     replaces the file, and only then do the settings change; the earlier keys stay in the
//     settings (database/old-passwords) for the copies made under them.
//   pedassess-db check [--file F]
//     The engine's full check of every page; says whether the file is sound.
//   pedassess-db backup [--file F] [--to FOLDER]
//     A consistent copy while programs use the file, named by date and time; FOLDER by
//     default backup/folder, else "backups" beside F. Of the copies there the newest of each
//     of the latest 7 days, 4 weeks and 12 months stay (backup/daily-kept, weekly-kept,
//     monthly-kept).
//   pedassess-db restore COPY [--file F]
//     Puts a copy back after checking it, with the file's owner, group and mode; refused while
//     a program has the file open. The current file is kept beside it.
//   pedassess-db export [--file F | --url URL] --format xlsx|csv --out FILE [--filter TEXT]
//     Everybody's results, as the statistics window lists them (by name, newest first),
//     narrowed to the names containing TEXT, as an Excel workbook or CSV.
//   pedassess-db copy --from SOURCE --to TARGET [--system] [--group NAME] [--show-key]
//     Every table (users, results, their answers, unfinished questionnaires), each row with
//     its ids and dates, in one transaction, into a target without rows (a new file, an empty
//     database on a server, or one with empty tables), whose missing tables are made; a target
//     that holds rows is refused and nothing is copied. SOURCE and TARGET: a file or a URL. A
//     new file gets its key and mode as init gives them, and appears only once whole.

// What the commands of pedassess-db share: the options read from the command line, the
// terminal, new keys and passwords, and making a new database.

#include "data/database.h"
#include "data/dbsettings.h"

#include <QString>
#include <QTextStream>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace dbtool {

struct Options {
    QString command;
    bool fileNamed = false; // --file given: that file, whatever server the settings name
    QString file = dbsettings::databaseFile();
    QString url;
    QString from;
    QString to;
    QString admin;
    bool generatePassword = false;
    int teachers = 0;
    int results = 0;
    QString format;
    QString outFile;
    QString copy;
    QString filter;
    bool withoutAnswers = false;
    bool system = false; // the key goes into the computer's settings file
    QString group;       // the group that may read the file and the key
    bool showKey = false;
};

using dbsettings::kPasswordKey;
using dbsettings::kPendingKey;

// Standard output and standard error, as UTF-8 text.
QTextStream& out();
QTextStream& err();
// A line typed on the terminal after `prompt` (not echoed when secret), or read from standard
// input when it is not a terminal.
QString readLine(const QString& prompt, bool secret);
// A new password of 12 letters and digits that cannot be taken for one another.
QString generatePassword();
// The group the options name; throws DbError when there is none of that name.
std::optional<gid_t> groupOf(const Options& options);
// A settings file that already lets its group read it keeps that group.
std::optional<gid_t> groupKeptBy(const QString& settingsFile);
// A new file's key, unless one is set: generated, stored in the settings the options name.
QString keyForNewFile(const Options& options);
// Gives a new database file its mode (0600, or 0660 and the group the options name).
void protectDatabaseFile(const QString& file, std::optional<gid_t> group);
// Where the program will look for its file, when that is not `file`.
void hintWhereTheProgramLooks(const QString& file);
// Prints the key only when the options ask for it (--show-key).
void printKey(const Options& options, const QString& key);
// The command line's help, on standard error after a command that lacks what it needs; 2.
int usage();
// A new file, or the tables in a database on a server that has none of them.
std::unique_ptr<Connection> createDatabase(const DatabaseLocation& location);
// The same for the file or server the options name, with the file's key and mode.
std::unique_ptr<Connection> createDatabase(const Options& options);
void reportCreated(const Connection& connection);
// Adds a user with the role and returns the user's id.
qint64 addUser(Connection& connection, const QString& fio, const QString& passwordHash, int role);

// The commands; each returns the tool's exit code and throws DbError with the cause.
int init(const Options& options);
int demo(const Options& options);
int upgrade(const Options& options);
int config(const Options& options);
int rekey(const Options& options);
int check(const Options& options);
int backup(const Options& options);
int restore(const Options& options);
int exportResults(const Options& options);
int copy(const Options& options);

} // namespace dbtool
