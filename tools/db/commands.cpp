/*
 * Builds the tables that drive pedassess-db's command line and finds entries in them by name. One
 * table holds the options, each with a function that stores its value into Options; the other
 * holds the commands, each with its help text, its accepted and required options, its positional
 * argument, its entry function and how it treats a database on a server. Both are function-local
 * statics, built on the first call and returned by reference afterwards. Option setters return an
 * empty string on success and a message otherwise, so a parser can report a bad value without
 * knowing which option it came from.
 */
#include "tools/db/commands.h"

namespace dbtool {

namespace {

// Parses `value` as a decimal integer and writes it into `into`, even when it is then rejected.
// Only a number above zero passes. "0" and "-3" are refused, and so is "abc", for which toInt
// gives 0 with ok false; the message quotes the option name and the value exactly as typed. For
// example, --teachers 5 stores 5 and returns an empty string.
QString positiveCount(int& into, const QString& value, const char* name)
{
    bool ok = false;
    into = value.toInt(&ok);
    if (ok && into > 0)
        return {};
    return QStringLiteral("Значение параметра --%1 должно быть целым числом больше нуля, а указано «%2».")
        .arg(QLatin1String(name), value);
}

} // namespace

const std::vector<OptionEntry>& optionEntries()
{
    // Switches, whose valueName is null, ignore their value argument. The setters that take a
    // value only store it, except for the two counts and --format, which also check it.
    static const std::vector<OptionEntry> entries{
        {"file", "ФАЙЛ", "файл базы данных (по умолчанию тот, что открывает программа)",
         [](Options& o, const QString& v) {
             o.file = v;
             // fileNamed is set together with file, so an explicit --file stays distinguishable
             // from the default file.
             o.fileNamed = true;
             return QString();
         }},
        {"url", "АДРЕС", "адрес базы данных на сервере PostgreSQL",
         [](Options& o, const QString& v) {
             o.url = v;
             return QString();
         }},
        {"from", "ФАЙЛ_ИЛИ_АДРЕС", "откуда копировать: файл или адрес на сервере",
         [](Options& o, const QString& v) {
             o.from = v;
             return QString();
         }},
        {"to", "КУДА", "copy: файл или адрес, куда копировать; backup: папка копий",
         [](Options& o, const QString& v) {
             o.to = v;
             return QString();
         }},
        {"admin", "ФИО", "ФИО первого администратора (иначе спрашивается)",
         [](Options& o, const QString& v) {
             o.admin = v;
             return QString();
         }},
        {"generate-password", nullptr, "создать случайный пароль администратора и напечатать его",
         [](Options& o, const QString&) {
             o.generatePassword = true;
             return QString();
         }},
        {"system", nullptr, "записать ключ в общий файл настроек компьютера",
         [](Options& o, const QString&) {
             o.system = true;
             return QString();
         }},
        {"group", "ГРУППА", "группа, которой доступны файл базы данных и ключ",
         [](Options& o, const QString& v) {
             o.group = v;
             return QString();
         }},
        {"show-key", nullptr, "напечатать ключ базы данных",
         [](Options& o, const QString&) {
             o.showKey = true;
             return QString();
         }},
        {"teachers", "N", "число учителей с общим паролем",
         [](Options& o, const QString& v) { return positiveCount(o.teachers, v, "teachers"); }},
        {"results", "M", "число результатов всех учителей",
         [](Options& o, const QString& v) { return positiveCount(o.results, v, "results"); }},
        {"without-answers", nullptr, "только результаты, без отмеченных утверждений",
         [](Options& o, const QString&) {
             o.withoutAnswers = true;
             return QString();
         }},
        {"format", "xlsx|csv", "формат выгрузки: книга Excel или CSV",
         [](Options& o, const QString& v) {
             o.format = v;
             // The format is stored before it is checked, so Options still holds a rejected value.
             // Only "xlsx" and "csv" pass, and the case must match exactly.
             return v == QLatin1String("xlsx") || v == QLatin1String("csv")
                        ? QString()
                        : QStringLiteral("Формат выгрузки «%1» неизвестен: укажите --format xlsx или --format csv.")
                              .arg(v);
         }},
        {"out", "ФАЙЛ", "файл, в который выгрузить результаты",
         [](Options& o, const QString& v) {
             o.outFile = v;
             return QString();
         }},
        {"filter", "ТЕКСТ", "только ФИО, содержащие текст",
         [](Options& o, const QString& v) {
             o.filter = v;
             return QString();
         }},
    };
    return entries;
}

// Searches the table for an exact name. The caller must pass a name the table holds: an unknown
// name reaches Q_UNREACHABLE and gets no error return.
const OptionEntry& optionNamed(const QString& name)
{
    for (const OptionEntry& entry : optionEntries())
        if (name == QLatin1String(entry.name))
            return entry;
    Q_UNREACHABLE();
}

const std::vector<Command>& commands()
{
    using L = QStringList;
    // This is a plain local, but it is read only while the static table is first built.
    const QString file = QStringLiteral("file");
    // Each entry lists, in order: name, synopsis, summary, accepted options, required options,
    // positional argument, function, server behaviour and the refusal text. Only copy (from, to)
    // and export (format, out) require options. Only restore takes an argument. config accepts no
    // options at all. Exactly the entries marked Refuses (rekey, check, backup, restore) carry a
    // refusal text; the others have nullptr.
    static const std::vector<Command> table{
        {"init",
         "[--file ФАЙЛ | --url АДРЕС] [--admin ФИО] [--generate-password] [--system] [--group ГРУППА] "
         "[--show-key]",
         "новая база данных с первым администратором",
         L{file, "url", "admin", "generate-password", "system", "group", "show-key"},
         {},
         nullptr,
         init,
         OnServer::Acts,
         nullptr},
        {"demo",
         "[--file ФАЙЛ | --url АДРЕС] [--teachers N --results M [--without-answers]] [--system] "
         "[--group ГРУППА] [--show-key]",
         "новая база данных с учителями и результатами для пробы",
         L{file, "url", "teachers", "results", "without-answers", "system", "group", "show-key"},
         {},
         nullptr,
         demo,
         OnServer::Acts,
         nullptr},
        {"upgrade",
         "[--file ФАЙЛ | --url АДРЕС]",
         "добавляет в базу данных прежней версии новые таблицы и русский порядок имён",
         L{file, "url"},
         {},
         nullptr,
         upgrade,
         OnServer::Acts,
         nullptr},
        {"config",
         "",
         "действующие настройки и откуда взято каждое значение",
         {},
         {},
         nullptr,
         config,
         OnServer::Ignores,
         nullptr},
        {"rekey",
         "[--file ФАЙЛ] [--system] [--group ГРУППА] [--show-key]",
         "новый случайный ключ файла базы данных",
         L{file, "system", "group", "show-key"},
         {},
         nullptr,
         rekey,
         OnServer::Refuses,
         "У базы данных на сервере нет ключа файла: её защищают пароль пользователя сервера (меняется командой "
         "ALTER ROLE … PASSWORD в psql) и права доступа."},
        {"copy", "--from ФАЙЛ_ИЛИ_АДРЕС --to ФАЙЛ_ИЛИ_АДРЕС [--system] [--group ГРУППА] [--show-key]",
         "все записи одной базы данных в другую, пустую", L{"from", "to", "system", "group", "show-key"},
         L{"from", "to"}, nullptr, copy, OnServer::Ignores, nullptr},
        {"check",
         "[--file ФАЙЛ]",
         "полная проверка файла базы данных",
         L{file},
         {},
         nullptr,
         check,
         OnServer::Refuses,
         "Базу данных на сервере проверяют средствами самого сервера: расширением amcheck (команда pg_amcheck)."},
        {"backup",
         "[--file ФАЙЛ] [--to ПАПКА]",
         "резервная копия файла базы данных, пока программы работают",
         L{file, "to"},
         {},
         nullptr,
         backup,
         OnServer::Refuses,
         "Копии базы данных на сервере делает pg_dump: pg_dump -Fc -f pedassess.dump АДРЕС."},
        {"restore",
         "КОПИЯ [--file ФАЙЛ]",
         "возвращает проверенную копию на место файла базы данных",
         L{file},
         {},
         "КОПИЯ",
         restore,
         OnServer::Refuses,
         "Базу данных на сервере восстанавливает pg_restore из копии, сделанной pg_dump: "
         "pg_restore --clean -d АДРЕС pedassess.dump."},
        {"export", "[--file ФАЙЛ | --url АДРЕС] --format xlsx|csv --out ФАЙЛ [--filter ТЕКСТ]",
         "результаты всех учителей в книгу Excel или CSV", L{file, "url", "format", "out", "filter"},
         L{"format", "out"}, nullptr, exportResults, OnServer::Acts, nullptr},
    };
    return table;
}

// Returns a pointer into the static table, which stays valid for the rest of the program, or null
// for an unknown name. Unlike optionNamed, it can therefore take a name typed by the user.
const Command* commandNamed(const QString& name)
{
    for (const Command& command : commands())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

} // namespace dbtool
