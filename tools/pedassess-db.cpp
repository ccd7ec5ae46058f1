// pedassess-db: the command line read against one table of commands, each command run, and
// its failure told in Russian. The table is tools/db/commands.*, the commands are in tools/db/.

#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/passwords.h"
#include "data/pgconnection.h"
#include "tools/db/commands.h"
#include "tools/db/tool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <sodium.h>
#include <sys/stat.h>
#include <vector>

namespace {

using dbtool::Command;
using dbtool::commandNamed;
using dbtool::commands;
using dbtool::err;
using dbtool::OnServer;
using dbtool::OptionEntry;
using dbtool::optionNamed;
using dbtool::Options;
using dbtool::out;

// The address note closes the general help, and also the help of any command that takes --url or
// --from.
const char* const kAddressNote = "АДРЕС — адрес базы данных на сервере PostgreSQL, например\n"
                                 "  postgresql://pedassess@school-server/pedassess?sslmode=require\n"
                                 "(пароль сервера — в ~/.pgpass или в переменной PGPASSWORD).\n";

// Builds the general help. It gives the usage, then one line per command in table order with the
// name padded to 8 columns so the summaries line up, then the help and version switches, then the
// address note.
QString generalHelp()
{
    QString text = QStringLiteral("Использование: pedassess-db КОМАНДА [ПАРАМЕТРЫ]\n"
                                  "Создаёт базу данных программы pedassess и ухаживает за ней.\n\nКоманды:\n");
    for (const Command& command : commands())
        text += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromUtf8(command.name).leftJustified(8), QString::fromUtf8(command.summary));
    text += QStringLiteral("\nСправка по команде: pedassess-db КОМАНДА --help\n"
                           "  --version  версия программы\n\n");
    return text + QString::fromUtf8(kAddressNote);
}

// A value-taking option shows its value name, as in "--file ФАЙЛ"; a switch shows as "--name"
// alone.
QString optionWord(const OptionEntry& entry)
{
    QString word = QStringLiteral("--") + QLatin1String(entry.name);
    if (entry.valueName)
        word += QLatin1Char(' ') + QString::fromUtf8(entry.valueName);
    return word;
}

QString commandHelp(const Command& command)
{
    // The summary is lowercase in the general list, where it follows the command name. Here it
    // stands as a sentence, so its first letter is raised and a period is added.
    QString text =
        QStringLiteral("Использование: pedassess-db %1 %2\n%3.\n\nПараметры:\n")
            .arg(QLatin1String(command.name), QString::fromUtf8(command.synopsis),
                 QString::fromUtf8(command.summary).left(1).toUpper() + QString::fromUtf8(command.summary).mid(1));
    for (const QString& name : command.options) {
        const OptionEntry& entry = optionNamed(name);
        // Option words are padded to 24 columns so the help texts line up, and -h/--help below
        // uses the same width.
        text += QStringLiteral("  %1 %2\n").arg(optionWord(entry).leftJustified(24), QString::fromUtf8(entry.help));
    }
    text += QStringLiteral("  %1 эта справка\n").arg(QStringLiteral("-h, --help").leftJustified(24));
    if (command.options.contains(QLatin1String("url")) || command.options.contains(QLatin1String("from")))
        text += QLatin1Char('\n') + QString::fromUtf8(kAddressNote);
    return text;
}

// A mistake on the command line: what is wrong, and where the help is; exit code 2.
int mistake(const QString& sentence, const Command* command)
{
    // With a command, the hint names it, as in "pedassess-db init --help". With a null command,
    // the hint points to the general help.
    err() << sentence << "\nСправка: pedassess-db " << (command ? QString::fromUtf8(command->name) + u' ' : QString())
          << "--help\n";
    return 2;
}

QString missingValue(const OptionEntry& entry)
{
    return QStringLiteral("После параметра --%1 не указано значение (%2).")
        .arg(QLatin1String(entry.name), QString::fromUtf8(entry.valueName));
}

// The options as the command's parser read them, or the sentence saying what is wrong.
QString readOptions(const Command& command, const QCommandLineParser& parser, const QStringList& given,
                    Options& options)
{
    // Checks run in a fixed order: unknown options, each option's value, the parser's own errors,
    // required options, the --teachers/--results pair, then positional arguments. The first
    // problem found is the one returned, so each later check may assume the earlier ones passed.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList accepted;
        for (const QString& name : command.options)
            accepted << QStringLiteral("--") + name;
        accepted << QStringLiteral("--help");
        // An unknown single-letter name was typed with one dash, so the message echoes "-x" rather
        // than "--x".
        return QStringLiteral("Команда %1 не знает параметра «%2%3». Её параметры: %4.")
            .arg(QLatin1String(command.name), unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"),
                 unknown.first(), accepted.join(QStringLiteral(", ")));
    }
    for (const QString& name : command.options) {
        const OptionEntry& entry = optionNamed(name);
        // The parser knows only that a value is missing: the option is the last word given.
        const bool last = !given.isEmpty() && given.last() == QStringLiteral("--") + name;
        // An empty filter keeps every name; any other empty value names nothing.
        const bool empty = parser.isSet(name) && parser.value(name).isEmpty() && name != QLatin1String("filter");
        // Switches have no value name and skip this check. A value-taking option that is the last
        // word or holds an empty value is reported as missing its value.
        if (entry.valueName && (last || empty))
            return missingValue(entry);
        if (!parser.isSet(name))
            continue;
        // apply stores the value in options and returns a sentence when it rejects it. An empty
        // string means the value was accepted.
        if (QString wrong = entry.apply(options, parser.value(name)); !wrong.isEmpty())
            return wrong;
    }
    if (!parser.errorText().isEmpty()) // a switch given a value, say
        return QStringLiteral("Командная строка записана с ошибкой; проверьте её по справке.\n") + parser.errorText();
    for (const QString& name : command.required)
        if (!parser.isSet(name))
            return QStringLiteral("Команде %1 нужен параметр %2.")
                .arg(QLatin1String(command.name), optionWord(optionNamed(name)));
    // This check applies only to commands that have --teachers. For them, giving one of --teachers
    // and --results without the other is refused.
    if (command.options.contains(QLatin1String("teachers"))
        && parser.isSet(QStringLiteral("teachers")) != parser.isSet(QStringLiteral("results")))
        return QStringLiteral("Параметры --teachers и --results указываются вместе.");
    const QStringList positional = parser.positionalArguments();
    if (command.argument && positional.isEmpty())
        return QStringLiteral("Команде %1 нужен аргумент %2.")
            .arg(QLatin1String(command.name), QString::fromUtf8(command.argument));
    // A command with an argument takes exactly one positional word, and any other command takes
    // none. The extra word reported is the last one given.
    if (positional.size() > (command.argument ? 1 : 0))
        return QStringLiteral("Лишний аргумент «%1» у команды %2.").arg(positional.last(), QLatin1String(command.name));
    // The single positional argument is kept in options.copy.
    if (command.argument)
        options.copy = positional.first();
    return {};
}

// The database a command acts on when no file is named: the server the program would open.
void resolveServer(const Command& command, Options& options)
{
    const QString url = dbsettings::databaseUrl();
    // Nothing changes when a file or an address was given, when no server address is configured,
    // or when the command ignores the server.
    if (options.fileNamed || !options.url.isEmpty() || url.isEmpty() || command.onServer == OnServer::Ignores)
        return;
    // A command that acts on the server gets the configured address, just as if --url had been
    // given.
    if (command.onServer == OnServer::Acts) {
        options.url = url;
        return;
    }
    // The command works only on files, so it is refused. The message names the server without its
    // password, where that setting came from, and the command's own refusal sentence. main reports
    // the DbError and exits with 1.
    throw DbError(QStringLiteral("Программа работает с базой данных на сервере «%1» (%2), а команда %3 работает только "
                                 "с файлом базы данных. %4 Чтобы обработать файл, укажите его: --file ФАЙЛ.")
                      .arg(PgConnection::withoutPassword(url),
                           dbsettings::originOf(QStringLiteral("database/url")).describe(), QLatin1String(command.name),
                           QString::fromUtf8(command.serverRefusal)));
}

int run(const Command& command, const Options& options)
{
    // libsodium must be initialised before any command uses it. A negative result is its failure
    // code.
    if (sodium_init() < 0) {
        err() << "Не удалось инициализировать библиотеку libsodium.\n";
        return 1;
    }
    // Files that hold data or keys are made for their owner alone; a group is added by choice.
    if (QStringList{QStringLiteral("init"), QStringLiteral("demo"), QStringLiteral("rekey"), QStringLiteral("copy")}
            .contains(options.command))
        ::umask(077);
    return command.run(options);
}

int dispatch(const QStringList& args)
{
    // Without a command word, the general help goes to stderr and the exit code is 2, the same as
    // dbtool::usage.
    if (args.size() < 2) {
        err() << generalHelp();
        return 2;
    }
    const QString first = args.at(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        out() << generalHelp();
        return 0;
    }
    if (first == QLatin1String("--version")) {
        out() << "pedassess-db " << PEDASSESS_VERSION << "\n";
        return 0;
    }
    // A dash before any command means an option came first.
    if (first.startsWith(u'-'))
        return mistake(QStringLiteral("Сначала укажите команду, а потом параметры: «%1» — не команда.").arg(first),
                       nullptr);
    const Command* command = commandNamed(first);
    if (!command) {
        QStringList names;
        for (const Command& c : commands())
            names << QString::fromUtf8(c.name);
        return mistake(
            QStringLiteral("Неизвестная команда «%1». Команды: %2.").arg(first, names.join(QStringLiteral(", "))),
            nullptr);
    }
    // The parser knows only -h/--help and this command's options. Any other option therefore stays
    // unknown, and readOptions reports it with the accepted list.
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    parser.addOption(help);
    for (const QString& name : command->options) {
        const OptionEntry& entry = optionNamed(name);
        // An option with a value name takes a value, and any other option is a switch.
        parser.addOption(entry.valueName ? QCommandLineOption(name, {}, QString::fromUtf8(entry.valueName))
                                         : QCommandLineOption(name));
    }
    const QStringList given = args.mid(2);
    // parse, unlike process, reports errors without exiting. It skips its first element, so the
    // program name is put back in front. The bare words are kept in given so readOptions can see
    // the last word typed.
    parser.parse(QStringList{args.first()} + given);
    // Help is shown even when the rest of the line has mistakes.
    if (parser.isSet(help)) {
        out() << commandHelp(*command);
        return 0;
    }
    Options options;
    // run compares this name against its list to decide on umask.
    options.command = first;
    if (const QString wrong = readOptions(*command, parser, given, options); !wrong.isEmpty())
        return mistake(wrong, command);
    // resolveServer may throw a DbError, which main catches.
    resolveServer(*command, options);
    return run(*command, options);
}

} // namespace

int dbtool::usage()
{
    err() << generalHelp();
    return 2;
}

int main(int argc, char** argv)
{
    passwords::keepOutOfCoreFiles(); // before anything reads a key or a password
    QCoreApplication app(argc, argv);
    try {
        return dispatch(app.arguments());
    } catch (const DbError& e) {
        err() << e.sentence(DbError::Phase::Command) << "\n";
        if (!e.engineText().isEmpty())
            err() << e.engineText() << "\n";
        return 1;
    }
}
