#pragma once

// The table of pedassess-db's commands and of the options they accept: one place for a
// command's name, its help, its options and what it runs.

#include "tools/db/tool.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace dbtool {

// An option of the command line: how it is written, the name of its value (none for a switch),
// its line in the help, and what it sets (an empty answer, or why the value does not fit).
struct OptionEntry {
    const char* name;
    const char* valueName;
    const char* help;
    QString (*apply)(Options& options, const QString& value);
};

// Every option any command accepts.
const std::vector<OptionEntry>& optionEntries();
// The option of that name (one the table lists).
const OptionEntry& optionNamed(const QString& name);

// How a command meets a database on a server named by PEDASSESS_DATABASE_URL or database/url
// when no --file names a file: it works there, it refuses and names the server's own tool, or
// it never opens the program's database.
enum class OnServer { Acts, Refuses, Ignores };

// One command: its name, its line in the help, the options it accepts (and those it needs), its
// one argument, and the function that runs it.
struct Command {
    const char* name;
    const char* synopsis; // after "pedassess-db NAME"
    const char* summary;
    QStringList options;
    QStringList required;
    const char* argument; // the one positional argument it takes, or none
    int (*run)(const Options&);
    OnServer onServer;
    const char* serverRefusal; // what to do instead, on a server
};

// Every command, in the order of the help.
const std::vector<Command>& commands();
// The command of that name, or null.
const Command* commandNamed(const QString& name);

} // namespace dbtool
