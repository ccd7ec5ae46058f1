// The statistics and own results as files for other programs: an Excel workbook read back
// from its XML, CSV parsed by the CSV rules, the export buttons of the windows and the
// database tool, and a write that fails.

#include "app/Unit1.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/passwords.h"
#include "data/statements.h"
#include "exports/csv.h"
#include "exports/resulttable.h"
#include "kit/dialogs.h"
#include "results/Unit6.h"
#include "results/Unit7.h"
#include "results/resultgrid.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Names that CSV and XML must carry through: a quote, the separator, a line break, ё.
const QString kQuoted = QStringLiteral("Иванова \"Мама\" Анна");
const QString kSeparated = QStringLiteral("Петров; Пётр");
const QString kTwoLines = QStringLiteral("Сидоров\nСидор Ёлкин");

// Three teachers with known results; the statistics list them by name, newest first.
// Hashing a password takes a moment: the tests that never log in keep them as typed.
struct Fixture {
    enum class Login { Needed, NotNeeded };
    explicit Fixture(Login login = Login::Needed) : login(login)
    {
        db.addUser(QStringLiteral("Администратор"), password(QStringLiteral("adm")), 2);
        db.addResult(quoted, QStringLiteral("2026-03-05 14:07:31"), {49, 50, 79, 80, 100, 101, 0, 60, 70});
        db.addResult(quoted, QStringLiteral("2026-04-01 09:00:00"), {90, 90, 90, 90, 90, 90, 90, 90, 90});
        db.addResult(separated, QStringLiteral("2026-02-10 10:10:10"), {10, 20, 30, 40, 50, 60, 70, 80, 90});
        db.addResult(twoLines, QStringLiteral("2026-01-02 03:04:05"), {55, 55, 55, 55, 55, 55, 55, 55, 55});
    }
    QString password(const QString& typed) const { return login == Login::Needed ? passwords::hash(typed) : typed; }

    Login login;
    TempDatabase db;
    qint64 quoted = db.addUser(kQuoted, password(QStringLiteral("q")), 1);
    qint64 separated = db.addUser(kSeparated, password(QStringLiteral("s")), 1);
    qint64 twoLines = db.addUser(kTwoLines, password(QStringLiteral("t")), 1);
};

// The statistics query as the window has it, narrowed by a part of the name.
ResultTable statistics(TempDatabase& db, const QString& filter)
{
    Query all(db.connection(), sql::allResults);
    all.open();
    all.applyFilter(filters::nameContains(filter));
    return resultTableOf(all, statisticsExportColumns(), filter);
}

// A CSV text split by the CSV rules: quoted fields may hold ";", line breaks and "" for ".
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += c, ++i;
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            row << field, field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << field, field.clear();
            rows << row, row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

QByteArray unzipped(const QString& workbook, const QString& member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, member});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// A sheet of a workbook as its XML has it: each cell's text or number and its fill colour.
struct Cell {
    QString text;
    double number = 0;
    bool isNumber = false;
    QString fill; // "FFFFB0B0", or empty
};
struct Sheet {
    QMap<QString, Cell> cells; // by reference, "A1"
    QString frozenTopLeft;     // the pane's first cell below the frozen rows
    QString autoFilter;
};

// The fill colour of each cell format of the workbook (cellXfs order).
QStringList formatFills(const QByteArray& styles)
{
    QStringList fills;
    QStringList formats;
    QXmlStreamReader xml(styles);
    QString section;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"fills" || name == u"cellXfs" || name == u"cellStyleXfs")
            section = name.toString();
        else if (name == u"fill" && section == u"fills")
            fills << QString();
        else if (name == u"fgColor" && section == u"fills")
            fills.last() = xml.attributes().value(QLatin1String("rgb")).toString();
        else if (name == u"xf" && section == u"cellXfs")
            formats << fills.value(xml.attributes().value(QLatin1String("fillId")).toInt());
    }
    return formats;
}

Sheet readSheet(const QString& workbook, int number)
{
    const QStringList fills = formatFills(unzipped(workbook, QStringLiteral("xl/styles.xml")));
    Sheet sheet;
    QXmlStreamReader xml(unzipped(workbook, QStringLiteral("xl/worksheets/sheet%1.xml").arg(number)));
    QString reference;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"pane" && xml.attributes().value(QLatin1String("state")) == u"frozen") {
            sheet.frozenTopLeft = xml.attributes().value(QLatin1String("topLeftCell")).toString();
        } else if (name == u"autoFilter") {
            sheet.autoFilter = xml.attributes().value(QLatin1String("ref")).toString();
        } else if (name == u"c") {
            reference = xml.attributes().value(QLatin1String("r")).toString();
            sheet.cells[reference].fill = fills.value(xml.attributes().value(QLatin1String("s")).toInt());
        } else if (name == u"t") {
            sheet.cells[reference].text += xml.readElementText();
        } else if (name == u"v") {
            Cell& cell = sheet.cells[reference];
            cell.number = xml.readElementText().toDouble(&cell.isNumber);
        }
    }
    return sheet;
}

QDateTime fromSerial(double days)
{
    const qint64 seconds = qRound64(days * 86400);
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(seconds);
}

// Column letter of a column index 0..25.
QString at(int column, int row)
{
    return QString(QChar(u'A' + column)) + QString::number(row);
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The rows of a CSV file written for a Russian spreadsheet: after its byte order mark.
QList<QStringList> csvRowsOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return bytes.startsWith("\xEF\xBB\xBF") ? parseCsv(QString::fromUtf8(bytes.mid(3))) : QList<QStringList>{};
}

QString suffixOf(ExportFormat format)
{
    return format == ExportFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files of a folder, hidden ones too, except the filler of a full disk.
QStringList filesIn(const QString& dir)
{
    QStringList files = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    files.removeAll(QStringLiteral("filler"));
    return files;
}

constexpr qint64 kPage = 4096;

// Adds enough results that an export is a few hundred kilobytes.
void addManyResults(Fixture& f)
{
    f.db.connection().execute(QStringLiteral("begin"), {});
    for (int r = 0; r < 3000; ++r)
        f.db.addResult(f.separated, QStringLiteral("2025-01-01 10:00:00"), {r % 101, 1, 2, 3, 4, 5, 6, 7, 8});
    f.db.connection().execute(QStringLiteral("commit"), {});
}

// The database tool's exit code and standard error.
QPair<int, QString> runTool(Fixture& f, const QStringList& args)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEDASSESS_DB_PASSWORD"), f.db.password());
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(PEDASSESS_DB_TOOL),
               QStringList{QStringLiteral("export"), QStringLiteral("--file"), f.db.path()} + args);
    if (!tool.waitForFinished(60000))
        return {-1, QStringLiteral("the tool did not finish")};
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace

class ExportsTest : public QObject {
    Q_OBJECT
private slots:
    void csvFieldRules_data();
    void csvFieldRules();
    void csvCarriesEveryValueInTheGridsOrder();
    void workbookHasRealValuesColoursAndSummary();
    void summaryCountsEveryResultAndEachTeachersLatest();
    void failedWriteLeavesNoHalfFile_data();
    void failedWriteLeavesNoHalfFile();
    void onlyARegularFileOrANewNameIsWritten_data();
    void onlyARegularFileOrANewNameIsWritten();
    void writtenFileIsNeverOpenerThanTheOne_data();
    void writtenFileIsNeverOpenerThanTheOne();
    void formulaLikeNamesStayText();
    void statisticsWindowExportsWhatItShows();
    void ownResultsWindowExportsOwnRows();
    void databaseToolExports();
};

void ExportsTest::csvFieldRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain Cyrillic") << QStringLiteral("Ёлкина Анна") << QStringLiteral("Ёлкина Анна");
    QTest::newRow("separator") << kSeparated << QStringLiteral("\"Петров; Пётр\"");
    QTest::newRow("quote") << kQuoted << QStringLiteral("\"Иванова \"\"Мама\"\" Анна\"");
    QTest::newRow("line break") << kTwoLines << QStringLiteral("\"Сидоров\nСидор Ёлкин\"");
    QTest::newRow("comma is not a separator here") << QStringLiteral("a, b") << QStringLiteral("a, b");
    QTest::newRow("empty") << QString() << QString();
    // What a spreadsheet would run as a formula becomes text: an apostrophe, in quotes.
    QTest::newRow("= formula") << QStringLiteral("=HYPERLINK(\"http://x.ru\";\"Отчёт\")")
                               << QStringLiteral("\"'=HYPERLINK(\"\"http://x.ru\"\";\"\"Отчёт\"\")\"");
    QTest::newRow("+") << QStringLiteral("+7 900 1") << QStringLiteral("\"'+7 900 1\"");
    QTest::newRow("-") << QStringLiteral("-2+3+cmd|' /C calc'!A0") << QStringLiteral("\"'-2+3+cmd|' /C calc'!A0\"");
    QTest::newRow("@") << QStringLiteral("@SUM(1+1)") << QStringLiteral("\"'@SUM(1+1)\"");
    QTest::newRow("tab") << QStringLiteral("\t=1+1") << QStringLiteral("\"'\t=1+1\"");
    QTest::newRow("CR") << QStringLiteral("\r=1+1") << QStringLiteral("\"'\r=1+1\"");
    QTest::newRow("= later in the name") << QStringLiteral("Анна = Мария-Луиза")
                                         << QStringLiteral("Анна = Мария-Луиза");
}

void ExportsTest::csvFieldRules()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(csvField(text), field);
}

// Every value of every shown row, the titles first, in the grid's order; the byte order
// mark and the Russian date form; names with quotes, ";" and line breaks survive.
void ExportsTest::csvCarriesEveryValueInTheGridsOrder()
{
    Fixture f(Fixture::Login::NotNeeded);
    const QString path = f.db.folder() + QStringLiteral("/all.csv");
    writeExport(statistics(f.db, {}), ExportFormat::Csv, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)));
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0], QStringList({"ФИО", "Дата тестирования", "s1 (%)", "s2 (%)", "s3 (%)", "s4 (%)", "s5 (%)",
                                   "s6 (%)", "s7 (%)", "s8 (%)", "s9 (%)"}));
    // By name (Russian order: И, П, С), each teacher's newest first.
    QCOMPARE(rows[1],
             QStringList({kQuoted, "01.04.2026 09:00:00", "90", "90", "90", "90", "90", "90", "90", "90", "90"}));
    QCOMPARE(rows[2],
             QStringList({kQuoted, "05.03.2026 14:07:31", "49", "50", "79", "80", "100", "101", "0", "60", "70"}));
    QCOMPARE(rows[3],
             QStringList({kSeparated, "10.02.2026 10:10:10", "10", "20", "30", "40", "50", "60", "70", "80", "90"}));
    QCOMPARE(rows[4].first(), kTwoLines);

    // The filter and a sort the user chose are what the file holds.
    Query all(f.db.connection(), sql::allResults);
    all.open();
    all.applyFilter(filters::nameContains(QStringLiteral("иванова")));
    all.setSort(QStringLiteral("s1 ASC"));
    writeExport(resultTableOf(all, statisticsExportColumns(), QStringLiteral("иванова")), ExportFormat::Csv, path);
    const QList<QStringList> narrowed = csvRowsOf(path);
    QCOMPARE(narrowed.size(), 3);
    QCOMPARE(narrowed[1][2], QStringLiteral("49"));
    QCOMPARE(narrowed[2][2], QStringLiteral("90"));
}

// The workbook's first sheet holds real numbers and dates in the grid's columns and order,
// each percentage in its band's colour, the title row frozen and filtered; the second sheet
// the summary with the date and the filter.
void ExportsTest::workbookHasRealValuesColoursAndSummary()
{
    Fixture f(Fixture::Login::NotNeeded);
    const QString path = f.db.folder() + QStringLiteral("/Статистика.xlsx");
    writeExport(statistics(f.db, QStringLiteral("ов")), ExportFormat::Workbook, path);

    const Sheet results = readSheet(path, 1);
    QCOMPARE(results.frozenTopLeft, QStringLiteral("A2"));
    QCOMPARE(results.autoFilter, QStringLiteral("A1:K5"));
    QCOMPARE(results.cells[at(0, 1)].text, QStringLiteral("ФИО"));
    QCOMPARE(results.cells[at(10, 1)].text, QStringLiteral("s9 (%)"));
    // "ов" is in Иванова, Петров and Сидоров: all three, but the filter is named.
    QCOMPARE(results.cells[at(0, 2)].text, kQuoted);
    QCOMPARE(results.cells[at(0, 4)].text, kSeparated);
    QCOMPARE(results.cells[at(0, 5)].text, kTwoLines);
    const Cell date = results.cells[at(1, 3)];
    QVERIFY(date.isNumber);
    QCOMPARE(fromSerial(date.number), QDateTime(QDate(2026, 3, 5), QTime(14, 7, 31)));
    // Row 3 is 49, 50, 79, 80, 100, 101, 0, 60, 70.
    const QList<QPair<int, QString>> bands{{2, "FFFFB0B0"}, {3, "FFFFFF00"}, {4, "FFFFFF00"},
                                           {5, "FF8CFFC6"}, {7, "FF8CFFC6"}, {8, "FFFFB0B0"}};
    for (const auto& [column, colour] : bands) {
        const Cell cell = results.cells[at(column, 3)];
        QVERIFY2(cell.isNumber, qPrintable(at(column, 3)));
        QCOMPARE(cell.fill, colour);
    }
    QCOMPARE(results.cells[at(7, 3)].number, 101.0);
    QVERIFY(results.cells[at(1, 3)].fill.isEmpty());

    const Sheet summary = readSheet(path, 2);
    QVERIFY(summary.cells[at(0, 1)].text.contains(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
    QVERIFY(summary.cells[at(0, 2)].text.contains(QStringLiteral("«ов»")));
    QCOMPARE(summary.cells[at(0, 3)].text, QStringLiteral("Результатов: 4, педагогов: 3"));
    // s1 over all four results: 49 and 10 not mastered, 55 partly, 90 mastered; average 51.
    QCOMPARE(summary.cells[at(1, 7)].number, 2.0);
    QCOMPARE(summary.cells[at(2, 7)].number, 1.0);
    QCOMPARE(summary.cells[at(3, 7)].number, 1.0);
    QCOMPARE(summary.cells[at(4, 7)].number, 51.0);
}

void ExportsTest::summaryCountsEveryResultAndEachTeachersLatest()
{
    Fixture f(Fixture::Login::NotNeeded);
    const ResultSummary summary = summarize(statistics(f.db, {}));
    QCOMPARE(summary.results, 4);
    QCOMPARE(summary.users, 3);
    // s1: 49, 90, 10, 55 in all; latest of each teacher: 90, 10, 55.
    QCOMPARE(summary.all[0].bands, (std::array<int, 3>{2, 1, 1}));
    QCOMPARE(*summary.all[0].average, 51.0);
    QCOMPARE(summary.latest[0].bands, (std::array<int, 3>{1, 1, 1}));
    QCOMPARE(*summary.latest[0].average, 155.0 / 3);
    // s7: 0 (older, not mastered) is not among the latest.
    QCOMPARE(summary.all[6].bands, (std::array<int, 3>{1, 2, 1}));
    QCOMPARE(summary.latest[6].bands, (std::array<int, 3>{0, 2, 1}));
    QVERIFY(!summarize(ResultTable{}).all[0].average);
}

void ExportsTest::failedWriteLeavesNoHalfFile_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("cause");    // read-only, one page short, room
    QTest::addColumn<QString>("sentence"); // what follows «file»: in the message; empty: written
    const QString noRoom = QStringLiteral("на диске не хватило места");
    for (const auto format : {ExportFormat::Workbook, ExportFormat::Csv}) {
        const QByteArray name = format == ExportFormat::Csv ? "csv" : "workbook";
        QTest::newRow(name + ", read-only disk") << int(format) << "read-only"
                                                 << "в эту папку нельзя записывать";
        // The last bytes do not fit: only the final flush fails.
        QTest::newRow(name + ", a page short") << int(format) << "short" << noRoom;
        QTest::newRow(name + ", just room") << int(format) << "room"
                                            << "";
    }
}

// A file that cannot be written is reported with its cause and the system's words; an older
// file of that name stays byte for byte as it was and nothing else is left behind. Where the
// file just fits, it is written whole.
void ExportsTest::failedWriteLeavesNoHalfFile()
{
    QFETCH(int, format);
    QFETCH(QString, cause);
    QFETCH(QString, sentence);
    Fixture f(Fixture::Login::NotNeeded);
    addManyResults(f);
    const ResultTable table = statistics(f.db, {});
    const QString reference = f.db.folder() + QStringLiteral("/reference") + suffixOf(ExportFormat(format));
    writeExport(table, ExportFormat(format), reference);
    const qint64 size = QFileInfo(reference).size();
    // A workbook's size varies by a few bytes from one writing to the next (its zipped times).
    const qint64 slack = format == int(ExportFormat::Csv) ? 0 : 64;
    const qint64 roomyPages = (size + slack + kPage - 1) / kPage;
    const qint64 shortPages = (size - slack - 1) / kPage;

    const QString dir = f.db.folder() + QStringLiteral("/disk");
    QVERIFY(QDir().mkpath(dir));
    Tmpfs disk(dir, "2m");
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk.error()));
    const QString path = dir + QStringLiteral("/отчёт.out");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("старый файл");
    }
    const QString filler = dir + QStringLiteral("/filler");
    if (cause == QLatin1String("short"))
        QVERIFY(leaveRoom(filler, shortPages * kPage));
    else if (cause == QLatin1String("room"))
        QVERIFY(leaveRoom(filler, roomyPages * kPage));
    else
        QVERIFY(disk.remount(true));

    try {
        writeExport(table, ExportFormat(format), path);
        QVERIFY2(sentence.isEmpty(), "the write was reported as done");
    } catch (const ExportError& e) {
        QVERIFY2(!sentence.isEmpty(), qPrintable(e.sentence()));
        QVERIFY2(e.sentence().startsWith(QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, sentence)),
                 qPrintable(e.sentence()));
        QVERIFY(!e.detail().isEmpty());
    }
    if (sentence.isEmpty()) {
        if (format == int(ExportFormat::Csv))
            QCOMPARE(bytesOf(path), bytesOf(reference));
        else
            QCOMPARE(readSheet(path, 1).cells.size(), readSheet(reference, 1).cells.size());
    } else {
        QCOMPARE(readText(path), QStringLiteral("старый файл"));
    }
    QCOMPARE(filesIn(dir), QStringList({QStringLiteral("отчёт.out")}));
}

void ExportsTest::onlyARegularFileOrANewNameIsWritten_data()
{
    QTest::addColumn<QString>("kind");   // what is under the name
    QTest::addColumn<QString>("writer"); // csv, xlsx: the windows' export; tool: pedassess-db export
    // clang-format off
    QTest::newRow("FIFO, csv")                << "fifo"         << "csv";
    QTest::newRow("FIFO, xlsx")               << "fifo"         << "xlsx";
    QTest::newRow("FIFO, tool")               << "fifo"         << "tool";
    QTest::newRow("link to a FIFO, csv")      << "link to fifo" << "csv";
    QTest::newRow("link to a FIFO, tool")     << "link to fifo" << "tool";
    QTest::newRow("device, xlsx")             << "device"       << "xlsx";
    QTest::newRow("device, tool")             << "device"       << "tool";
    QTest::newRow("/dev/null, tool")          << "/dev/null"    << "tool";
    QTest::newRow("folder, csv")              << "folder"       << "csv";
    QTest::newRow("link to nothing, csv")     << "dangling"     << "csv";
    QTest::newRow("link to a file, csv")      << "link to file" << "csv";
    QTest::newRow("link to a file, tool")     << "link to file" << "tool";
    // clang-format on
}

// A device, a FIFO (also behind a symbolic link) or a folder under the name is refused with
// a sentence and left as it was; a link to a regular file writes that file, the link stays.
void ExportsTest::onlyARegularFileOrANewNameIsWritten()
{
    QFETCH(QString, kind);
    QFETCH(QString, writer);
    Fixture f(Fixture::Login::NotNeeded);
    const QString dir = f.db.folder() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(dir));
    const QString node = dir + QStringLiteral("/узел");
    QString path = dir + QStringLiteral("/выгрузка.") + (writer == QLatin1String("xlsx") ? "xlsx" : "csv");
    const QByteArray nodeName = QFile::encodeName(node);
    if (kind == QLatin1String("/dev/null")) {
        struct stat null {};
        if (::stat("/dev/null", &null) != 0 || !S_ISCHR(null.st_mode))
            QSKIP("/dev/null is not a character device here");
        path = QStringLiteral("/dev/null");
    } else if (kind == QLatin1String("device")) {
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("cannot make a device node here");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    } else if (kind == QLatin1String("link to fifo")) {
        QCOMPARE(::mkfifo(nodeName.constData(), 0666), 0);
        QVERIFY(QFile::link(node, path));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(node, path));
    } else if (kind == QLatin1String("link to file")) {
        QFile old(node);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(node, path));
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    QCOMPARE(::lstat(name.constData(), &before), 0);
    const QStringList filesBefore = filesIn(dir);

    QString error;
    if (writer == QLatin1String("tool")) {
        const auto [code, text] =
            runTool(f, {QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--out"), path});
        if (code != 0)
            error = text;
    } else {
        try {
            writeExport(statistics(f.db, {}),
                        writer == QLatin1String("csv") ? ExportFormat::Csv : ExportFormat::Workbook, path);
        } catch (const ExportError& e) {
            error = e.sentence();
        }
    }
    struct stat after {};
    QCOMPARE(::lstat(name.constData(), &after), 0);
    QCOMPARE(filesIn(dir), filesBefore);
    if (kind == QLatin1String("link to file")) {
        QCOMPARE(error, QString());
        QVERIFY(S_ISLNK(after.st_mode));
        QCOMPARE(csvRowsOf(node).size(), 5);
        return;
    }
    QVERIFY2(
        error.startsWith(QStringLiteral("Не удалось записать файл «%1»: под этим именем не обычный файл").arg(path)),
        qPrintable(error));
    // The very same node, untouched.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(after.st_size, before.st_size);
    if (kind == QLatin1String("link to fifo")) {
        struct stat fifo {};
        QCOMPARE(::lstat(nodeName.constData(), &fifo), 0);
        QVERIFY(S_ISFIFO(fifo.st_mode));
    }
}

void ExportsTest::writtenFileIsNeverOpenerThanTheOne_data()
{
    QTest::addColumn<int>("oldMode"); // -1: no file before
    QTest::addColumn<int>("oldGroup");
    QTest::addColumn<int>("mode"); // of the file written
    QTest::newRow("new name") << -1 << -1 << 0600;
    QTest::newRow("0644 stays") << 0644 << -1 << 0644;
    QTest::newRow("0640 stays") << 0640 << -1 << 0640;
    QTest::newRow("0600 stays") << 0600 << -1 << 0600;
    QTest::newRow("0660 with its group") << 0660 << 100 << 0660;
}

// The results of a whole school are no one else's: a new export is the user's alone, and a
// replaced one keeps its mode and group.
void ExportsTest::writtenFileIsNeverOpenerThanTheOne()
{
    QFETCH(int, oldMode);
    QFETCH(int, oldGroup);
    QFETCH(int, mode);
    Fixture f(Fixture::Login::NotNeeded);
    const QString path = f.db.folder() + QStringLiteral("/выгрузка.csv");
    const QByteArray name = QFile::encodeName(path);
    if (oldMode >= 0) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QCOMPARE(::chmod(name.constData(), mode_t(oldMode)), 0);
        if (oldGroup >= 0 && ::chown(name.constData(), uid_t(-1), gid_t(oldGroup)) != 0)
            QSKIP("cannot give the file another group");
    }
    writeExport(statistics(f.db, {}), ExportFormat::Csv, path);
    struct stat written {};
    QCOMPARE(::stat(name.constData(), &written), 0);
    QCOMPARE(int(written.st_mode & 07777), mode);
    if (oldGroup >= 0)
        QCOMPARE(int(written.st_gid), oldGroup);
    QCOMPARE(csvRowsOf(path).size(), 5);
}

// Names a spreadsheet would run as formulas: text in the CSV (after an apostrophe) and text
// cells in the workbook, never formulas.
void ExportsTest::formulaLikeNamesStayText()
{
    Fixture f(Fixture::Login::NotNeeded);
    const QStringList names{QStringLiteral("=HYPERLINK(\"http://x.ru/?\"&A1;\"Иванова\")"),
                            QStringLiteral("@SUM(1+1)*cmd|' /C calc'!A0"), QStringLiteral("-1+Петрова"),
                            QStringLiteral("+Сидорова")};
    for (const QString& name : names)
        f.db.addResult(f.db.addUser(name, QStringLiteral("x"), 1), QStringLiteral("2026-01-01 10:00:00"),
                       {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const ResultTable table = statistics(f.db, {});
    const QString csv = f.db.folder() + QStringLiteral("/формулы.csv");
    const QString workbook = f.db.folder() + QStringLiteral("/формулы.xlsx");
    writeExport(table, ExportFormat::Csv, csv);
    writeExport(table, ExportFormat::Workbook, workbook);

    QStringList csvNames;
    for (const QStringList& row : csvRowsOf(csv))
        csvNames << row.first();
    QStringList sheetNames;
    const Sheet sheet = readSheet(workbook, 1);
    for (int row = 2; sheet.cells.contains(at(0, row)); ++row) {
        QVERIFY(!sheet.cells[at(0, row)].isNumber);
        sheetNames << sheet.cells[at(0, row)].text;
    }
    for (const QString& name : names) {
        QVERIFY2(csvNames.contains(QLatin1Char('\'') + name), qPrintable(name));
        QVERIFY2(sheetNames.contains(name), qPrintable(name));
    }
    QVERIFY(!unzipped(workbook, QStringLiteral("xl/worksheets/sheet1.xml")).contains("<f>"));
}

// "Экспорт…" of the statistics window writes the rows the filter leaves, in the format the
// name's suffix chooses (a workbook when it has none), while the window stays responsive;
// a failure is shown, not a success.
void ExportsTest::statisticsWindowExportsWhatItShows()
{
    Fixture f;
    DialogScript dialogs;
    auto program = startAs(f.db, QStringLiteral("Администратор"), QStringLiteral("adm"));
    const QString csv = f.db.folder() + QStringLiteral("/выгрузка.csv");
    const QString named = f.db.folder() + QStringLiteral("/выгрузка");
    withModal(
        refs::Form7, [] { refs::Form1->N3->trigger(); },
        [&] {
            Form7& form = *refs::Form7;
            typeText(form.sEdit1, QStringLiteral("пётр"));
            dialogs.fileNameNext(csv);
            // The file is written while the event loop goes on: the window keeps painting.
            bool clicking = true;
            bool loopTurned = false;
            QTimer::singleShot(0, [&] { loopTurned = clicking; });
            form.sBitBtn4->click();
            clicking = false;
            QVERIFY(loopTurned);
            dialogs.fileNameNext(named);
            form.sBitBtn4->click();
            dialogs.fileNameNext(QStringLiteral("/нет/такой/папки/файл.csv"));
            form.sBitBtn4->click();
            form.close();
        });
    const QList<QStringList> rows = csvRowsOf(csv);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][0], kSeparated);
    const Sheet sheet = readSheet(named + QStringLiteral(".xlsx"), 1);
    QCOMPARE(sheet.cells[at(0, 2)].text, kSeparated);
    QVERIFY(!sheet.cells.contains(at(0, 3)));
    QVERIFY(dialogs.texts(DialogScript::Kind::SaveFile).first().contains(QStringLiteral("Книга Excel (*.xlsx)")));
    const QStringList errors = dialogs.texts(DialogScript::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("Не удалось записать файл «/нет/такой/папки/файл.csv»: такой "
                                                      "папки нет.")),
             qPrintable(errors.first()));
}

void ExportsTest::ownResultsWindowExportsOwnRows()
{
    Fixture f;
    DialogScript dialogs;
    auto program = startAs(f.db, kQuoted, QStringLiteral("q"));
    const QString path = f.db.folder() + QStringLiteral("/мои.csv");
    withModal(
        refs::Form6, [] { refs::Form1->d1->trigger(); },
        [&] {
            dialogs.fileNameNext(path);
            refs::Form6->sBitBtn4->click();
            refs::Form6->close();
        });
    const QList<QStringList> rows = csvRowsOf(path);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].first(), QStringLiteral("Дата тестирования"));
    QCOMPARE(rows[1].first(), QStringLiteral("01.04.2026 09:00:00"));
    QCOMPARE(rows[2].mid(0, 2), QStringList({"05.03.2026 14:07:31", "49"}));
}

void ExportsTest::databaseToolExports()
{
    Fixture f(Fixture::Login::NotNeeded);
    const QString path = f.db.folder() + QStringLiteral("/tool.csv");
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEDASSESS_DB_PASSWORD"), f.db.password());
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(PEDASSESS_DB_TOOL),
               {QStringLiteral("export"), QStringLiteral("--file"), f.db.path(), QStringLiteral("--format"),
                QStringLiteral("csv"), QStringLiteral("--out"), path, QStringLiteral("--filter"),
                QStringLiteral("ИВАНОВА")});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    const QList<QStringList> rows = csvRowsOf(path);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1][0], kQuoted);

    tool.start(QStringLiteral(PEDASSESS_DB_TOOL),
               {QStringLiteral("export"), QStringLiteral("--file"), f.db.path(), QStringLiteral("--format"),
                QStringLiteral("xlsx"), QStringLiteral("--out"), QStringLiteral("/нет/папки/x.xlsx")});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY(QString::fromUtf8(tool.readAllStandardError()).startsWith(QStringLiteral("Не удалось записать файл")));
}

PEDASSESS_TEST_MAIN(ExportsTest)
#include "test_exports.moc"
