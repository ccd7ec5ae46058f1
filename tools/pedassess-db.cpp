// pedassess-db: the command line read against one table of commands, each command run, and
// its failure told in Russian. The commands themselves are in tools/db/.

#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/passwords.h"
#include "data/pgconnection.h"
#include "tools/db/tool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <sodium.h>
#include <sys/stat.h>
#include <vector>

namespace {

using dbtool::err;
using dbtool::Options;
using dbtool::out;

// An option of the command line: how it is written, the name of its value (none for a switch),
// its line in the help, and what it sets (an empty answer, or why the value does not fit).
struct OptionSpec {
    const char* name;
    const char* valueName;
    const char* help;
    QString (*apply)(Options& options, const QString& value);
};

QString positiveCount(int& into, const QString& value, const char* name)
{
    bool ok = false;
    into = value.toInt(&ok);
    if (ok && into > 0)
        return {};
    return QStringLiteral("Значение параметра --%1 должно быть целым числом больше нуля, а указано «%2».")
        .arg(QLatin1String(name), value);
}

const std::vector<OptionSpec>& optionSpecs()
{
    static const std::vector<OptionSpec> specs{
        {"file", "ФАЙЛ", "файл базы данных (по умолчанию тот, что открывает программа)",
         [](Options& o, const QString& v) { return o.file = v, o.fileNamed = true, QString(); }},
        {"url", "АДРЕС", "адрес базы данных на сервере PostgreSQL",
         [](Options& o, const QString& v) { return o.url = v, QString(); }},
        {"from", "ФАЙЛ_ИЛИ_АДРЕС", "откуда копировать: файл или адрес на сервере",
         [](Options& o, const QString& v) { return o.from = v, QString(); }},
        {"to", "КУДА", "copy: файл или адрес, куда копировать; backup: папка копий",
         [](Options& o, const QString& v) { return o.to = v, QString(); }},
        {"admin", "ФИО", "ФИО первого администратора (иначе спрашивается)",
         [](Options& o, const QString& v) { return o.admin = v, QString(); }},
        {"generate-password", nullptr, "создать случайный пароль администратора и напечатать его",
         [](Options& o, const QString&) { return o.generatePassword = true, QString(); }},
        {"system", nullptr, "записать ключ в общий файл настроек компьютера",
         [](Options& o, const QString&) { return o.system = true, QString(); }},
        {"group", "ГРУППА", "группа, которой доступны файл базы данных и ключ",
         [](Options& o, const QString& v) { return o.group = v, QString(); }},
        {"show-key", nullptr, "напечатать ключ базы данных",
         [](Options& o, const QString&) { return o.showKey = true, QString(); }},
        {"teachers", "N", "число учителей с общим паролем",
         [](Options& o, const QString& v) { return positiveCount(o.teachers, v, "teachers"); }},
        {"results", "M", "число результатов всех учителей",
         [](Options& o, const QString& v) { return positiveCount(o.results, v, "results"); }},
        {"without-answers", nullptr, "только результаты, без отмеченных утверждений",
         [](Options& o, const QString&) { return o.withoutAnswers = true, QString(); }},
        {"format", "xlsx|csv", "формат выгрузки: книга Excel или CSV",
         [](Options& o, const QString& v) {
             o.format = v;
             return v == QLatin1String("xlsx") || v == QLatin1String("csv")
                        ? QString()
                        : QStringLiteral("Формат выгрузки «%1» неизвестен: укажите --format xlsx или --format csv.")
                              .arg(v);
         }},
        {"out", "ФАЙЛ", "файл, в который выгрузить результаты",
         [](Options& o, const QString& v) { return o.outFile = v, QString(); }},
        {"filter", "ТЕКСТ", "только ФИО, содержащие текст",
         [](Options& o, const QString& v) { return o.filter = v, QString(); }},
    };
    return specs;
}

const OptionSpec& specOf(const QString& name)
{
    for (const OptionSpec& spec : optionSpecs())
        if (name == QLatin1String(spec.name))
            return spec;
    Q_UNREACHABLE();
}

// How a command meets a database on a server named by PEDASSESS_DATABASE_URL or database/url
// when no --file names a file: it works there, it refuses and names the server's own tool, or
// it never opens the program's database.
enum class OnServer { Acts, Refuses, Ignores };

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

const std::vector<Command>& commands()
{
    using L = QStringList;
    const QString file = QStringLiteral("file");
    static const std::vector<Command> table{
        {"init",
         "[--file ФАЙЛ | --url АДРЕС] [--admin ФИО] [--generate-password] [--system] [--group ГРУППА] "
         "[--show-key]",
         "новая база данных с первым администратором",
         L{file, "url", "admin", "generate-password", "system", "group", "show-key"},
         {},
         nullptr,
         dbtool::init,
         OnServer::Acts,
         nullptr},
        {"demo",
         "[--file ФАЙЛ | --url АДРЕС] [--teachers N --results M [--without-answers]] [--system] "
         "[--group ГРУППА] [--show-key]",
         "новая база данных с учителями и результатами для пробы",
         L{file, "url", "teachers", "results", "without-answers", "system", "group", "show-key"},
         {},
         nullptr,
         dbtool::demo,
         OnServer::Acts,
         nullptr},
        {"upgrade",
         "[--file ФАЙЛ]",
         "добавляет в файл прежней версии новые таблицы",
         L{file},
         {},
         nullptr,
         dbtool::upgrade,
         OnServer::Refuses,
         "Таблицы на сервере создаёт команда «pedassess-db init --url АДРЕС»; файл обновляется с --file ФАЙЛ."},
        {"config",
         "",
         "действующие настройки и откуда взято каждое значение",
         {},
         {},
         nullptr,
         dbtool::config,
         OnServer::Ignores,
         nullptr},
        {"rekey",
         "[--file ФАЙЛ] [--system] [--group ГРУППА] [--show-key]",
         "новый случайный ключ файла базы данных",
         L{file, "system", "group", "show-key"},
         {},
         nullptr,
         dbtool::rekey,
         OnServer::Refuses,
         "У базы данных на сервере нет ключа файла: её защищают пароль пользователя сервера (меняется командой "
         "ALTER ROLE … PASSWORD в psql) и права доступа."},
        {"copy", "--from ФАЙЛ_ИЛИ_АДРЕС --to ФАЙЛ_ИЛИ_АДРЕС", "все записи одной базы данных в другую, пустую",
         L{"from", "to"}, L{"from", "to"}, nullptr, dbtool::copy, OnServer::Ignores, nullptr},
        {"check",
         "[--file ФАЙЛ]",
         "полная проверка файла базы данных",
         L{file},
         {},
         nullptr,
         dbtool::check,
         OnServer::Refuses,
         "Базу данных на сервере проверяют средствами самого сервера: расширением amcheck (команда pg_amcheck)."},
        {"backup",
         "[--file ФАЙЛ] [--to ПАПКА]",
         "резервная копия файла базы данных, пока программы работают",
         L{file, "to"},
         {},
         nullptr,
         dbtool::backup,
         OnServer::Refuses,
         "Копии базы данных на сервере делает pg_dump: pg_dump -Fc -f pedassess.dump АДРЕС."},
        {"restore",
         "КОПИЯ [--file ФАЙЛ]",
         "возвращает проверенную копию на место файла базы данных",
         L{file},
         {},
         "КОПИЯ",
         dbtool::restore,
         OnServer::Refuses,
         "Базу данных на сервере восстанавливает pg_restore из копии, сделанной pg_dump: "
         "pg_restore --clean -d АДРЕС pedassess.dump."},
        {"export", "[--file ФАЙЛ | --url АДРЕС] --format xlsx|csv --out ФАЙЛ [--filter ТЕКСТ]",
         "результаты всех учителей в книгу Excel или CSV", L{file, "url", "format", "out", "filter"},
         L{"format", "out"}, nullptr, dbtool::exportResults, OnServer::Acts, nullptr},
    };
    return table;
}

const Command* commandNamed(const QString& name)
{
    for (const Command& command : commands())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

const char* const kAddressNote = "АДРЕС — адрес базы данных на сервере PostgreSQL, например\n"
                                 "  postgresql://pedassess@school-server/pedassess?sslmode=require\n"
                                 "(пароль сервера — в ~/.pgpass или в переменной PGPASSWORD).\n";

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

QString optionWord(const OptionSpec& spec)
{
    QString word = QStringLiteral("--") + QLatin1String(spec.name);
    if (spec.valueName)
        word += QLatin1Char(' ') + QString::fromUtf8(spec.valueName);
    return word;
}

QString commandHelp(const Command& command)
{
    QString text =
        QStringLiteral("Использование: pedassess-db %1 %2\n%3.\n\nПараметры:\n")
            .arg(QLatin1String(command.name), QString::fromUtf8(command.synopsis),
                 QString::fromUtf8(command.summary).left(1).toUpper() + QString::fromUtf8(command.summary).mid(1));
    for (const QString& name : command.options) {
        const OptionSpec& spec = specOf(name);
        text += QStringLiteral("  %1 %2\n").arg(optionWord(spec).leftJustified(24), QString::fromUtf8(spec.help));
    }
    text += QStringLiteral("  %1 эта справка\n").arg(QStringLiteral("-h, --help").leftJustified(24));
    if (command.options.contains(QLatin1String("url")) || command.options.contains(QLatin1String("from")))
        text += QLatin1Char('\n') + QString::fromUtf8(kAddressNote);
    return text;
}

// A mistake on the command line: what is wrong, and where the help is; exit code 2.
int mistake(const QString& sentence, const Command* command)
{
    err() << sentence << "\nСправка: pedassess-db " << (command ? QString::fromUtf8(command->name) + u' ' : QString())
          << "--help\n";
    return 2;
}

QString missingValue(const OptionSpec& spec)
{
    return QStringLiteral("После параметра --%1 не указано значение (%2).")
        .arg(QLatin1String(spec.name), QString::fromUtf8(spec.valueName));
}

// The options as the command's parser read them, or the sentence saying what is wrong.
QString readOptions(const Command& command, const QCommandLineParser& parser, const QStringList& given,
                    Options& options)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList accepted;
        for (const QString& name : command.options)
            accepted << QStringLiteral("--") + name;
        accepted << QStringLiteral("--help");
        return QStringLiteral("Команда %1 не знает параметра «%2%3». Её параметры: %4.")
            .arg(QLatin1String(command.name), unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"),
                 unknown.first(), accepted.join(QStringLiteral(", ")));
    }
    for (const QString& name : command.options) {
        const OptionSpec& spec = specOf(name);
        // The parser knows only that a value is missing: the option is the last word given.
        const bool last = !given.isEmpty() && given.last() == QStringLiteral("--") + name;
        if (spec.valueName && (last || (parser.isSet(name) && parser.value(name).isEmpty())))
            return missingValue(spec);
        if (!parser.isSet(name))
            continue;
        if (QString wrong = spec.apply(options, parser.value(name)); !wrong.isEmpty())
            return wrong;
    }
    if (!parser.errorText().isEmpty())
        return parser.errorText();
    for (const QString& name : command.required)
        if (!parser.isSet(name))
            return QStringLiteral("Команде %1 нужен параметр %2.")
                .arg(QLatin1String(command.name), optionWord(specOf(name)));
    if (command.options.contains(QLatin1String("teachers"))
        && parser.isSet(QStringLiteral("teachers")) != parser.isSet(QStringLiteral("results")))
        return QStringLiteral("Параметры --teachers и --results указываются вместе.");
    const QStringList positional = parser.positionalArguments();
    if (command.argument && positional.isEmpty())
        return QStringLiteral("Команде %1 нужен аргумент %2.")
            .arg(QLatin1String(command.name), QString::fromUtf8(command.argument));
    if (positional.size() > (command.argument ? 1 : 0))
        return QStringLiteral("Лишний аргумент «%1» у команды %2.").arg(positional.last(), QLatin1String(command.name));
    if (command.argument)
        options.copy = positional.first();
    return {};
}

// The database a command acts on when no file is named: the server the program would open.
void resolveServer(const Command& command, Options& options)
{
    const QString url = dbsettings::databaseUrl();
    if (options.fileNamed || !options.url.isEmpty() || url.isEmpty() || command.onServer == OnServer::Ignores)
        return;
    if (command.onServer == OnServer::Acts) {
        options.url = url;
        return;
    }
    throw DbError(QStringLiteral("Программа работает с базой данных на сервере «%1» (%2), а команда %3 работает только "
                                 "с файлом базы данных. %4 Чтобы обработать файл, укажите его: --file ФАЙЛ.")
                      .arg(PgConnection::withoutPassword(url),
                           dbsettings::originOf(QStringLiteral("database/url")).describe(), QLatin1String(command.name),
                           QString::fromUtf8(command.serverRefusal)));
}

int run(const Command& command, const Options& options)
{
    if (sodium_init() < 0) {
        err() << "Не удалось инициализировать библиотеку libsodium.\n";
        return 1;
    }
    // Files that hold data or keys are made for their owner alone; a group is added by choice.
    if (QStringList{QStringLiteral("init"), QStringLiteral("demo"), QStringLiteral("rekey")}.contains(options.command))
        ::umask(077);
    return command.run(options);
}

int dispatch(const QStringList& args)
{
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
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    parser.addOption(help);
    for (const QString& name : command->options) {
        const OptionSpec& spec = specOf(name);
        parser.addOption(spec.valueName ? QCommandLineOption(name, {}, QString::fromUtf8(spec.valueName))
                                        : QCommandLineOption(name));
    }
    const QStringList given = args.mid(2);
    parser.parse(QStringList{args.first()} + given);
    if (parser.isSet(help)) {
        out() << commandHelp(*command);
        return 0;
    }
    Options options;
    options.command = first;
    if (const QString wrong = readOptions(*command, parser, given, options); !wrong.isEmpty())
        return mistake(wrong, command);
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
