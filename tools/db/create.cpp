// init and demo: a new database with its first administrator, or with teachers and results
// to try every window.

#include "data/passwords.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "model/catalogue.h"
#include "model/places.h"
#include "model/scoring.h"
#include "tools/db/progress.h"
#include "tools/db/tool.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <random>
#include <unistd.h>

namespace dbtool {

// Takes the administrator's name from --admin or from a prompt. The password is generated with
// --generate-password; otherwise it is read, and read a second time for comparison only when
// standard input is a terminal, so piped input counts as its own confirmation. Every check runs
// before createDatabase, so a rejected name or password leaves no database behind. The
// administrator is stored with role 2.
int init(const Options& options)
{
    QString name = options.admin;
    if (name.isEmpty())
        name = readLine(QStringLiteral("ФИО администратора: "), false);
    if (name.isEmpty()) {
        err() << "ФИО администратора не может быть пустым.\n";
        return 1;
    }
    QString password;
    if (options.generatePassword) {
        password = generatePassword();
    } else {
        password = readLine(QStringLiteral("Пароль администратора: "), true);
        QString repeated = isatty(STDIN_FILENO) ? readLine(QStringLiteral("Повторите пароль: "), true) : password;
        const bool differ = repeated != password;
        // The repeated copy is wiped right after the comparison, whether or not the passwords
        // match; only the result of the comparison is kept.
        passwords::wipe(repeated);
        if (differ) {
            err() << "Пароли не совпадают.\n";
            return 1;
        }
    }
    // This runs after the match test, so two empty entries pass the comparison and are refused
    // here.
    if (password.isEmpty()) {
        err() << "Пароль администратора не может быть пустым.\n";
        return 1;
    }

    auto connection = createDatabase(options);
    addUser(*connection, name, passwords::hash(password), 2);

    reportCreated(*connection);
    out() << "Администратор: " << name << "\n";
    // Only a generated password is printed; a typed one is never echoed. The plain text is wiped
    // after printing.
    if (options.generatePassword)
        out() << "Пароль: " << password << "\n(запишите его: он показан один раз)\n" << Qt::flush;
    passwords::wipe(password);
    return 0;
}

namespace {

const char* const kSurnames[] = {"Иванова",   "Петрова", "Смирнова", "Кузнецова", "Соколова", "Попова",
                                 "Лебедева",  "Козлова", "Новикова", "Морозова",  "Волкова",  "Алексеева",
                                 "Васильева", "Зайцева", "Павлова",  "Семёнова",  "Голубева", "Виноградова"};
const char* const kNames[] = {"Анна",  "Мария",    "Елена",     "Ольга", "Татьяна", "Наталья",
                              "Ирина", "Светлана", "Екатерина", "Юлия",  "Галина",  "Людмила"};
const char* const kPatronymics[] = {"Александровна", "Сергеевна",    "Викторовна", "Николаевна", "Ивановна",
                                    "Петровна",      "Владимировна", "Михайловна", "Андреевна",  "Юрьевна"};

template <size_t N>
QString pick(const char* const (&words)[N], std::mt19937& random)
{
    // N is deduced from the array, so the uniform range 0..N-1 always matches the array's size.
    return QString::fromUtf8(words[std::uniform_int_distribution<size_t>(0, N - 1)(random)]);
}

QString teacherName(int index, std::mt19937& random)
{
    QString name = pick(kSurnames, random) + QLatin1Char(' ') + pick(kNames, random) + QLatin1Char(' ')
                   + pick(kPatronymics, random);
    // A negative index gives the bare three-part name. Index 0 gives "… (1)", so names in the
    // measurement mode stay distinct even when the random parts repeat.
    return index < 0 ? name : name + QStringLiteral(" (%1)").arg(index + 1);
}

// The ticks of a teacher whose usual level is `level` percent, on one day: in each section
// a stronger teacher ticks more statements worth 2 points and fewer worth 0.
Ticks demoTicks(const QuestionnaireCatalogue& catalogue, int level, std::mt19937& random)
{
    // Each section draws its own strength around `level` with a standard deviation of 12, clamped
    // to 0..100 and scaled to 0..1. For example, level 80 with a draw of 83 gives strength 0.83: a
    // 2-point option is ticked with probability 0.83, a 1-point option with 0.4, and a 0-point
    // option with (1-0.83)*0.5 = 0.085.
    std::normal_distribution<double> spread(level, 12);
    std::uniform_real_distribution<double> chance(0, 1);
    Ticks ticks;
    const std::vector<const Section*> sections = catalogue.sections();
    for (size_t s = 0; s < sections.size(); ++s) {
        const double strength = std::clamp(spread(random), 0.0, 100.0) / 100;
        for (const CompetenceItem& item : sections[s]->items)
            for (const AnswerOption& option : item.options) {
                const double p = option.score == 2 ? strength : option.score == 1 ? 0.4 : (1 - strength) * 0.5;
                // bySection[s] gets one entry per option, in catalogue order, so its length equals
                // the number of options in the section.
                ticks.bySection[s].push_back(chance(random) < p);
            }
    }
    return ticks;
}

// One result of a teacher whose usual level is `level` percent, on a school day of the
// last two years, with the statements ticked for it.
void addResult(Connection& connection, qint64 user, int level, std::mt19937& random, bool withAnswers = true)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The day lies up to 730 days back, at midnight plus a time between 08:00 and 17:00. Taking
    // std::min with `now` keeps a result drawn for today at a later hour from lying in the future.
    const QDateTime dat = now.addDays(-std::uniform_int_distribution<int>(0, 730)(random))
                              .date()
                              .startOfDay()
                              .addSecs(std::uniform_int_distribution<int>(8 * 3600, 17 * 3600)(random));
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    const Ticks ticks = demoTicks(catalogue, level, random);
    const SectionPercentages percentages = storedPercentages(catalogue, sectionTotals(catalogue, ticks));
    connection.execute(sql::storeDatedResult, params::datedResult(user, percentages, std::min(dat, now)));
    if (!withAnswers)
        return;
    // The result just stored is taken to be the one with the largest id in rez, and its ticked
    // places are stored under that id.
    const qint64 id = connection.fetch(QStringLiteral("select max(id) from rez"), {}).value(0, 0).toLongLong();
    answers::insert(connection, id, tickedPlaces(catalogue, ticks));
}

void fillDemo(Connection& connection, const Options& options, std::mt19937& random)
{
    const QString adminPassword = generatePassword();
    addUser(connection, QStringLiteral("Администратор"), passwords::hash(adminPassword), 2);
    reportCreated(connection);
    out() << "Администратор — пароль: " << adminPassword << "\n";

    std::uniform_int_distribution<int> level(35, 95);
    // Measurement mode: N teachers share one password, hashed once, and each of the M results goes
    // to a randomly picked teacher, so some teachers may get none. The list is not empty here, so
    // the range 0..size-1 is valid.
    if (options.teachers > 0) {
        // Many teachers for measurements: one shared password, hashed once.
        const QString shared = generatePassword();
        const QString sharedHash = passwords::hash(shared);
        std::vector<std::pair<qint64, int>> teachers;
        for (int t = 0; t < options.teachers; ++t)
            teachers.emplace_back(addUser(connection, teacherName(t, random), sharedHash, 1), level(random));
        std::uniform_int_distribution<size_t> anyTeacher(0, teachers.size() - 1);
        Progress progress(QStringLiteral("Записано результатов"));
        for (int r = 0; r < options.results; ++r) {
            const auto& [id, usual] = teachers[anyTeacher(random)];
            addResult(connection, id, usual, random, !options.withoutAnswers);
            progress.report(r + 1, options.results);
        }
        out() << "Учителей: " << options.teachers << ", результатов: " << options.results
              << "; общий пароль учителей: " << shared << "\n";
        return;
    }
    // Default mode: six teachers with distinct names, each with their own password and 3 to 6
    // results. A name is redrawn until it is new; 18 × 12 × 10 name combinations leave ample room
    // for six.
    QStringList used;
    for (int t = 0; t < 6; ++t) {
        QString name;
        do
            name = teacherName(-1, random);
        while (used.contains(name));
        used << name;
        const QString password = generatePassword();
        const qint64 id = addUser(connection, name, passwords::hash(password), 1);
        const int usual = level(random);
        const int count = std::uniform_int_distribution<int>(3, 6)(random);
        for (int r = 0; r < count; ++r)
            addResult(connection, id, usual, random);
        out() << name << " — пароль: " << password << ", результатов: " << count << "\n";
    }
}

} // namespace

int demo(const Options& options)
{
    // --teachers and --results must come together: when one is above zero and the other is not,
    // usage is returned.
    if ((options.teachers > 0) != (options.results > 0))
        return usage();
    std::mt19937 random(std::random_device{}());
    auto connection = createDatabase(options);
    // The administrator, the teachers and all the results are written inside one transaction.
    connection->transaction([&] { fillDemo(*connection, options, random); });
    out() << "(запишите пароли: они показаны один раз)\n";
    return 0;
}

} // namespace dbtool
