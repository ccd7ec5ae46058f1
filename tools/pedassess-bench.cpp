// pedassess-bench: how long the program's heavier steps take, on real windows.
//   pedassess-bench mainwindow [RUNS]        build the main window with its 403 options
//   pedassess-bench statistics FILE|URL [RUNS]
//                                            start-up, opening the statistics window and
//                                            filter keystrokes over the results in FILE or on
//                                            the server (made by: pedassess-db demo --teachers N
//                                            --results M [--url URL])
//   pedassess-bench engines FILE URL [RUNS]  the statistics query and one stored result on the
//                                            file and on the server side by side (each run
//                                            stores one more result in both)
//   pedassess-bench startup FILE PASSWORD [RUNS]
//                                            process start to the login window shown, and
//                                            "Войти" to the main window shown, each beside
//                                            a bare window's time (PASSWORD: the second
//                                            user's in the login list, the teachers' one)
//   pedassess-bench data FILE [RUNS]         the results query against the engine itself:
//                                            requery vs stepping the same statement, the
//                                            snapshot's memory vs the size of its values, one
//                                            filter keystroke vs a LIKE over the same rows
//   pedassess-bench export FILE [RUNS]       everybody's results written as a workbook and as
//                                            CSV, beside the library writing the same cells
//                                            and a plain write of the same bytes
//   pedassess-bench report FILE [RUNS]       the teacher's report of the newest result (read
//                                            from the file, laid out and written as PDF),
//                                            beside showing the result window, in one run
//   pedassess-bench copy FILE URL            pedassess-db copy of FILE (every table) into the
//                                            empty database URL, beside psql's \copy of the
//                                            same rows from CSV files into the same tables
//   pedassess-bench rekey FILE [RUNS]        the change of key of a copy of FILE (its key from
//                                            the settings), beside a plain copy of the file's
//                                            bytes (read, write, fsync)
//   pedassess-bench backup FILE [RUNS]       a checked copy of the file (pedassess-db backup),
//   pedassess-bench check FILE [RUNS]        the full check of the file (pedassess-db check),
//                                            each beside a plain copy of the file's bytes
//                                            (read, written and flushed to the disk) in the
//                                            same run; the key from the settings, as the tool
// Run it with QT_QPA_PLATFORM=offscreen where no display is at hand.

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/connect.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/filecare.h"
#include "data/pgconnection.h"
#include "data/query.h"
#include "data/rekey.h"
#include "data/schema.h"
#include "data/statements.h"
#include "exports/csv.h"
#include "exports/resulttable.h"
#include "kit/appstyle.h"
#include "model/catalogue.h"
#include "model/scoring.h"
#include "questionnaire/Unit4.h"
#include "results/Unit7.h"
#include "results/report.h"
#include "results/resultgrid.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Runs a step several times; the times in milliseconds, fastest first.
std::vector<double> timesOf(int runs, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times;
}

// Runs a step several times and prints the median and the slowest run in milliseconds.
void measure(const QString& name, int runs, const std::function<void()>& step)
{
    const std::vector<double> times = timesOf(runs, step);
    QTextStream(stdout) << name << ": median " << QString::number(times[times.size() / 2], 'f', 1) << " ms, slowest "
                        << QString::number(times.back(), 'f', 1) << " ms over " << runs << " runs\n";
}

void mainWindow(int runs)
{
    measure(QStringLiteral("main window built"), runs, [] { Form1 window; });
    measure(QStringLiteral("main window built and shown"), runs, [] {
        Form1 window;
        window.show();
        QApplication::processEvents();
    });
}

void statistics(const QString& file, int runs)
{
    std::unique_ptr<Program> program;
    measure(QStringLiteral("start-up (database, every window)"), 1,
            [&] { program = std::make_unique<Program>(dbsettings::locationOf(file)); });
    Form7& window = *refs::Form7;
    Query& all = *refs::DataModule2->ADOQuery8;
    window.show();
    QApplication::processEvents();
    measure(QStringLiteral("statistics window opened (requery and repaint)"), runs, [&] {
        all.requery();
        QApplication::processEvents();
    });
    QTextStream(stdout) << "results listed: " << all.recordCount() << "\n";
    const QString typed = QStringLiteral("Ива");
    const std::vector<double> keystrokes = timesOf(runs, [&] {
        for (int i = 1; i <= typed.size(); ++i) {
            window.sEdit1->setText(typed.left(i));
            QApplication::processEvents();
        }
        window.sEdit1->clear();
        QApplication::processEvents();
    });
    // The floor: the grid painted again as often, without any change of its rows.
    QWidget& cells = *window.sDBGrid1->viewport();
    const std::vector<double> repaints = timesOf(runs, [&] {
        for (int i = 0; i < 4; ++i)
            cells.repaint();
    });
    const double keystroke = keystrokes[keystrokes.size() / 2] / 4;
    const double repaint = repaints[repaints.size() / 2] / 4;
    QTextStream(stdout) << "one filter keystroke with its repaint: " << QString::number(keystroke, 'f', 2)
                        << " ms, the grid repainted alone " << QString::number(repaint, 'f', 2) << " ms, ratio "
                        << QString::number(keystroke / repaint, 'f', 2) << "\n";
    measure(QStringLiteral("sort by a title click (s3)"), runs, [&] {
        window.sDBGrid1->sDBGrid1TitleClick(4);
        QApplication::processEvents();
    });
}

// The start-up measurement. Each run is a new process of this program, so that process start
// counts; the child prints a line when a window paints for the first time.
constexpr int kTypingPauseMs = 1500; // the user types the password meanwhile
constexpr int kReachingMs = 500;     // from the last key typed to pressing "Войти"

// Watches every widget's first paint and calls back with its object name.
class FirstPaint : public QObject {
public:
    std::function<void(const QString&)> onPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && isOnScreen(*static_cast<QWidget*>(watched))) {
            const QString name = watched->objectName();
            if (!seen_.contains(name)) {
                seen_ << name;
                if (onPaint)
                    onPaint(name);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A window painted while shown on the screen, not rendered into a pixmap while hidden.
    static bool isOnScreen(const QWidget& widget)
    {
        return widget.isWindow() && widget.isVisible() && !widget.testAttribute(Qt::WA_DontShowOnScreen);
    }

    QStringList seen_;
};

void say(const QString& line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

// The program's own start, login with PASSWORD after a pause, and the main window.
int startupChild(QApplication& app, const QString& file, const QString& password)
{
    FirstPaint watch;
    QElapsedTimer sinceClick;
    watch.onPaint = [&](const QString& name) {
        if (name == QLatin1String("Form3")) {
            say(QStringLiteral("login-shown"));
            QTimer::singleShot(kTypingPauseMs - kReachingMs, [password] { refs::Form3->sEdit1->setText(password); });
            QTimer::singleShot(kTypingPauseMs, [&sinceClick] {
                sinceClick.start();
                refs::Form3->sBitBtn1->click();
            });
        } else if (name == QLatin1String("Form1")) {
            say(QStringLiteral("main-shown %1").arg(double(sinceClick.nsecsElapsed()) / 1e6, 0, 'f', 1));
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        }
    };
    app.installEventFilter(&watch);
    Program program(file, dbsettings::databasePassword());
    if (!program.login())
        return 3;
    return program.run();
}

// A bare window that only shows itself; a pause later, a second one, timed like the login.
int bareChild(QApplication& app)
{
    FirstPaint watch;
    QElapsedTimer sinceClick;
    QWidget first;
    first.setObjectName(QStringLiteral("first"));
    first.resize(466, 552);
    QWidget second;
    second.setObjectName(QStringLiteral("second"));
    second.resize(1018, 760);
    watch.onPaint = [&](const QString& name) {
        if (name == QLatin1String("first")) {
            say(QStringLiteral("login-shown"));
            QTimer::singleShot(kTypingPauseMs, [&] {
                sinceClick.start();
                second.show();
            });
        } else if (name == QLatin1String("second")) {
            say(QStringLiteral("main-shown %1").arg(double(sinceClick.nsecsElapsed()) / 1e6, 0, 'f', 1));
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        }
    };
    app.installEventFilter(&watch);
    first.show();
    return QApplication::exec();
}

struct StartupTimes {
    double shown = -1; // process start to the first window painted
    double main = -1;  // the click to the second window painted
};

StartupTimes runChild(const QStringList& args)
{
    StartupTimes times;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer sinceStart;
    sinceStart.start();
    child.start(QCoreApplication::applicationFilePath(), args);
    while (child.waitForReadyRead(60000)) {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line == QLatin1String("login-shown"))
                times.shown = double(sinceStart.nsecsElapsed()) / 1e6;
            else if (line.startsWith(QLatin1String("main-shown ")))
                times.main = line.mid(11).toDouble();
        }
        if (times.main >= 0)
            break;
    }
    child.waitForFinished(10000);
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Opening the file with the engine alone: the key derivation and the first read of the schema,
// which no program that protects the file can skip.
double rawOpenMs(const QString& file)
{
    const QByteArray key = dbsettings::databasePassword().toUtf8();
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && (key.isEmpty() || sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK))
        sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

void startup(const QString& file, const QString& password, int runs)
{
    std::vector<double> shown, main, bareShown, bareMain, opening;
    for (int i = 0; i < runs; ++i) {
        const StartupTimes program = runChild({QStringLiteral("startup-child"), file, password});
        const StartupTimes bare = runChild({QStringLiteral("bare-child")});
        shown.push_back(program.shown);
        main.push_back(program.main);
        bareShown.push_back(bare.shown);
        bareMain.push_back(bare.main);
        opening.push_back(rawOpenMs(file));
    }
    const auto row = [](const QString& name, double time, const QString& floorName, double floor) {
        QTextStream(stdout) << name << ": " << QString::number(time, 'f', 1) << " ms, " << floorName << " "
                            << QString::number(floor, 'f', 1) << " ms, ratio " << QString::number(time / floor, 'f', 2)
                            << "\n";
    };
    const double bare = median(bareShown);
    const double open = median(opening);
    QTextStream(stdout) << file << " (median of " << runs << " runs)\n";
    row(QStringLiteral("start -> login window shown"), median(shown), QStringLiteral("bare window"), bare);
    row(QStringLiteral("start -> login window shown"), median(shown),
        QStringLiteral("bare window + opening the file alone (%1 ms)").arg(open, 0, 'f', 1), bare + open);
    row(QStringLiteral("\"Войти\" -> main window shown"), median(main), QStringLiteral("bare window"),
        median(bareMain));
}

// --- data: the results query against the engine's own floor ---

double medianMs(int runs, const std::function<void()>& step)
{
    const std::vector<double> times = timesOf(runs, step);
    return times[times.size() / 2];
}

struct Stepped {
    qint64 rows = 0;
    qint64 valueBytes = 0; // integers and reals 8 bytes, texts and blobs their bytes
};

// Steps a statement on the engine, reading every column of every row.
Stepped stepRaw(sqlite3* db, const QString& sql, const QByteArray& like = {})
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    if (!like.isEmpty())
        sqlite3_bind_text(st, 1, like.constData(), int(like.size()), SQLITE_TRANSIENT);
    Stepped s;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++s.rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                s.valueBytes += 8 + (sqlite3_column_int64(st, c) & 0);
                break;
            case SQLITE_FLOAT:
                s.valueBytes += 8 + qint64(sqlite3_column_double(st, c) * 0);
                break;
            case SQLITE_TEXT:
                s.valueBytes += (sqlite3_column_text(st, c) ? sqlite3_column_bytes(st, c) : 0);
                break;
            case SQLITE_BLOB:
                s.valueBytes += (sqlite3_column_blob(st, c) ? sqlite3_column_bytes(st, c) : 0);
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(st);
    return s;
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// What a keystroke in the statistics window's name box does to the results query.
void filterKeystroke(Query& query, const QString& typed)
{
    const QString expression =
        typed.isEmpty() ? QString() : QStringLiteral("[fio] like ('%") + typed + QStringLiteral("%')");
    query.applyFilter(expression);
}

void printRow(const QString& name, double ours, double floor, const QString& unit)
{
    QTextStream(stdout) << name.leftJustified(34) << QString::number(ours, 'f', 2).rightJustified(10) << " " << unit
                        << "   floor " << QString::number(floor, 'f', 2).rightJustified(10) << " " << unit
                        << "   ratio " << QString::number(ours / floor, 'f', 3) << "\n";
}

void dataFloor(const QString& file, int runs)
{
    auto connection = SqliteConnection::open(file, dbsettings::databasePassword());
    sqlite3* db = connection->handle();
    const Stepped warm = stepRaw(db, sql::allResults); // the page cache filled for both sides
    QTextStream(stdout) << "results: " << warm.rows << "\n";

    const double raw = medianMs(runs, [&] { stepRaw(db, sql::allResults); });
    Query query(*connection, sql::allResults);
    query.open();
    const double requery = medianMs(runs, [&] { query.requery(); });
    printRow(QStringLiteral("requery (ms)"), requery, raw, QStringLiteral("ms"));

    qint64 heldBytes = 0;
    {
        query.close();
        const qint64 before = heapInUse();
        Query fresh(*connection, sql::allResults);
        fresh.open();
        heldBytes = heapInUse() - before;
    }
    constexpr double mib = 1024.0 * 1024.0;
    printRow(QStringLiteral("snapshot memory (MiB)"), double(heldBytes) / mib, double(warm.valueBytes) / mib,
             QStringLiteral("MiB"));

    query.open();
    const QString typed = QStringLiteral("Ива");
    const QString likeSql =
        QStringLiteral("SELECT * FROM users INNER JOIN rez ON users.id = rez.id_user WHERE fio LIKE ?1");
    const QByteArray pattern = (QStringLiteral("%") + typed + QStringLiteral("%")).toUtf8();
    const double rawLike = medianMs(runs, [&] { stepRaw(db, likeSql, pattern); });
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        filterKeystroke(query, typed.left(typed.size() - 1));
        QElapsedTimer timer;
        timer.start();
        filterKeystroke(query, typed);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    printRow(QStringLiteral("filter keystroke (ms)"), times[times.size() / 2], rawLike, QStringLiteral("ms"));
    QTextStream(stdout) << "rows after the keystroke: " << query.recordCount() << "\n";
}

// --- engines: the same two steps on a file and on a server ---

void engines(const QString& file, const QString& url, int runs)
{
    QTextStream(stdout) << QStringLiteral("engine").leftJustified(12) << QStringLiteral("results").rightJustified(9)
                        << "   statistics query (ms)   one stored result (ms)\n";
    for (const DatabaseLocation& location : {dbsettings::locationOf(file), DatabaseLocation::ofServer(url)}) {
        DataModule2 module(location);
        Query& all = *module.ADOQuery8;
        all.open(); // warm: the file's pages in the cache, the server's too
        const double query = medianMs(runs, [&] { all.requery(); });
        const qint64 user = module.ADOQuery1->fieldInt(columns::id);
        Query& store = *module.ADOQuery6;
        store.setParams(params::result(user, {50, 50, 50, 50, 50, 50, 50, 50, 50}));
        const double stored = medianMs(runs, [&] { store.execSQL(); });
        QTextStream(stdout)
            << QString(location.onServer() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")).leftJustified(12)
            << QString::number(all.recordCount()).rightJustified(9) << QString::number(query, 'f', 1).rightJustified(24)
            << QString::number(stored, 'f', 2).rightJustified(25) << "\n";
    }
}

// The report of the newest result against the result window it is made from: reading the
// result, its answers and the one before it, laying out and writing the PDF, beside filling
// and showing the result window as the finish action does.
void report(const QString& file, int runs)
{
    Program program(file, dbsettings::databasePassword());
    Connection& connection = *refs::DataModule2->ADOConnection1;
    Query newest(connection, QStringLiteral("select * from users inner join rez on users.id = rez.id_user "
                                            "where rez.id = (select max(id) from rez)"));
    newest.open();
    if (newest.recordCount() == 0) {
        QTextStream(stderr) << "В файле нет результатов.\n";
        return;
    }
    const StoredResult result = storedResultAt(newest, 0);
    qint64 bytes = 0;
    int pages = 0;
    const std::vector<double> reports = timesOf(runs, [&] {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&pdf);
            drawReport(loadReport(connection, result), writer);
        }
        bytes = pdf.size();
        pages = int(pdf.data().count("/Type /Page\n"));
    });
    const ResultReport content = loadReport(connection, result);
    measure(QStringLiteral("  of it: reading the result, its answers and the one before"), runs,
            [&] { loadReport(connection, result); });
    measure(QStringLiteral("  of it: laying out and writing the PDF"), runs, [&] {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        QPdfWriter writer(&pdf);
        drawReport(content, writer);
    });
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    const SectionTotals totals = content.ticks ? sectionTotals(catalogue, *content.ticks) : SectionTotals{};
    // Each run of the program shows its result window once, made at login and never shown
    // before: each run here shows a new one, made beforehand.
    std::vector<double> windows;
    for (int i = 0; i < runs; ++i) {
        Form4 window;
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        for (int s = 0; s < 9; ++s) {
            window.setSectionPoints(s, totals.points[size_t(s)]);
            window.setSectionVerdict(s, verdict(bandOfStored(result.percentages[size_t(s)])));
        }
        const std::array<int, 3> blocks = blockTotals(totals);
        for (int b = 0; b < 3; ++b)
            window.setBlockTotal(b, blocks[size_t(b)]);
        window.show();
        // On a display, shown means mapped and exposed by the server, then painted.
        QElapsedTimer guard;
        guard.start();
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && guard.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        window.repaint();
        QApplication::processEvents();
        windows.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(windows.begin(), windows.end());
    const double made = reports[reports.size() / 2], shown = windows[windows.size() / 2];
    QTextStream(stdout) << "report of the newest result (" << (content.ticks ? "with" : "without") << " its answers; "
                        << pages << " pages, " << bytes / 1024 << " KiB): median " << QString::number(made, 'f', 1)
                        << " ms, slowest " << QString::number(reports.back(), 'f', 1)
                        << " ms\nresult window filled and shown for the first time: median "
                        << QString::number(shown, 'f', 1) << " ms, slowest " << QString::number(windows.back(), 'f', 1)
                        << " ms\nratio " << QString::number(made / shown, 'f', 2) << " over " << runs << " runs\n";

    // On the teacher's way: the report is written on a worker while the result window is
    // open; "Сохранить в PDF…" then only saves the bytes.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("report.pdf"));
    std::vector<double> saves;
    for (int i = 0; i < runs; ++i) {
        const PagedDocument prepared = preparedInBackground(reportDocument(loadReport(connection, result)));
        prepared.pdf.wait(); // the teacher reads the result meanwhile
        QElapsedTimer timer;
        timer.start();
        writePdf(prepared, out);
        saves.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(saves.begin(), saves.end());
    const double saved = saves[saves.size() / 2];
    QTextStream(stdout) << "saving the report written beforehand: median " << QString::number(saved, 'f', 2)
                        << " ms, the result window shown " << QString::number(shown, 'f', 1) << " ms, ratio "
                        << QString::number(saved / shown, 'f', 2) << "\n";
}

} // namespace

// --- export: writing the statistics as files, against the writing alone ---

// The library writing the same cells, the texts encoded beforehand: the floor of a workbook.
void writeRawWorkbook(const QByteArray& path, const std::vector<std::vector<QByteArray>>& texts,
                      const std::vector<std::vector<double>>& numbers)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (size_t row = 0; row < texts.size(); ++row) {
        lxw_col_t column = 0;
        for (const QByteArray& text : texts[row])
            worksheet_write_string(sheet, lxw_row_t(row), column++, text.constData(), nullptr);
        for (double number : numbers[row])
            worksheet_write_number(sheet, lxw_row_t(row), column++, number, nullptr);
    }
    workbook_close(book);
}

void exports(const QString& file, int runs)
{
    QTemporaryDir dir;
    const auto connection = DataModule2::openDatabase(DatabaseLocation::ofFile(file, dbsettings::databasePassword()));
    Query all(*connection, sql::allResults);
    all.open();
    const ResultTable table = resultTableOf(all, statisticsExportColumns(), {});
    // The same values, ready to be written: the name and date as texts, the sections as numbers.
    std::vector<std::vector<QByteArray>> texts;
    std::vector<std::vector<double>> numbers;
    QByteArray csvBytes;
    for (const std::vector<QVariant>& row : table.rows) {
        texts.push_back({row[0].toString().toUtf8(), displayText(row[1]).toUtf8()});
        std::vector<double> sections;
        QStringList fields{csvField(row[0].toString()), displayText(row[1])};
        for (size_t c = 2; c < row.size(); ++c) {
            sections.push_back(row[c].toDouble());
            fields << row[c].toString();
        }
        numbers.push_back(sections);
        csvBytes += fields.join(QLatin1Char(';')).toUtf8() + "\r\n";
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    const auto row = [](const QString& name, double time, double floor) {
        QTextStream(stdout) << name << ": " << QString::number(time, 'f', 1) << " ms, floor "
                            << QString::number(floor, 'f', 1) << " ms, ratio " << QString::number(time / floor, 'f', 2)
                            << "\n";
    };
    QTextStream(stdout) << "results: " << table.rows.size() << "\n";
    row(QStringLiteral("copy of the rows for the worker"),
        medianMs(runs, [&] { resultTableOf(all, statisticsExportColumns(), {}); }), medianMs(runs, [&] {
            // Every value read where it is, without keeping it.
            qint64 seen = 0;
            for (int r = 0; r < all.recordCount(); ++r)
                for (const ExportColumn& column : statisticsExportColumns())
                    seen += all.value(r, column.field).isNull() ? 0 : 1;
            return seen;
        }));
    row(QStringLiteral("workbook (with the summary sheet)"),
        medianMs(runs, [&] { writeExport(table, ExportFormat::Workbook, out + QStringLiteral(".xlsx")); }),
        medianMs(runs, [&] { writeRawWorkbook(QFile::encodeName(out) + "-raw.xlsx", texts, numbers); }));
    row(QStringLiteral("CSV"),
        medianMs(runs, [&] { writeExport(table, ExportFormat::Csv, out + QStringLiteral(".csv")); }),
        medianMs(runs, [&] {
            QFile raw(out + QStringLiteral("-raw.csv"));
            if (raw.open(QIODevice::WriteOnly))
                raw.write(csvBytes);
        }));
}

// --- copy: pedassess-db copy into a server beside psql's \copy of the same rows ---

// The tables as the copy carries them.
const QList<QPair<QString, QString>> kCopiedTables{
    {QStringLiteral("users"), QStringLiteral("id, fio, id_dolg, pass, id_rol")},
    {QStringLiteral("rez"), QStringLiteral("id, id_user, dat, s1, s2, s3, s4, s5, s6, s7, s8, s9")},
    {QStringLiteral("otvety"), QStringLiteral("id_rez, razdel, punkt, nomer")},
    {QStringLiteral("chernovik"), QStringLiteral("id_user, razdel, punkt, nomer, stranica, dat")},
};

// One table's rows as CSV (a null empty, a text quoted), read by the program's own reading.
qint64 writeCsv(Connection& connection, const QString& table, const QString& columns, const QString& path)
{
    const Snapshot rows = connection.fetch(QStringLiteral("select %1 from %2").arg(columns, table), {});
    QByteArray csv;
    for (int r = 0; r < rows.rowCount; ++r) {
        for (int c = 0; c < int(rows.data.size()); ++c) {
            if (c > 0)
                csv += ',';
            const QVariant value = rows.value(r, c);
            if (value.isNull())
                continue;
            if (value.typeId() == QMetaType::QDateTime)
                csv += value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            else if (value.typeId() == QMetaType::QString)
                csv += '"' + value.toString().toUtf8().replace('"', "\"\"") + '"';
            else
                csv += value.toString().toUtf8();
        }
        csv += '\n';
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
        throw DbError(QStringLiteral("Не удалось записать %1").arg(path));
    return rows.rowCount;
}

void dropCopiedTables(const QString& url)
{
    PgConnection::open(url)->execute(QStringLiteral("drop table if exists chernovik, otvety, rez, users"), {});
}

double runMs(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw DbError(QStringLiteral("%1 %2 не выполнена").arg(program, args.join(u' ')));
    return double(timer.nsecsElapsed()) / 1e6;
}

void copyToServer(const QString& file, const QString& url)
{
    const QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (psql.isEmpty())
        throw DbError(QStringLiteral("psql не найден (пакет postgresql-client)."));
    QTemporaryDir dir;
    const auto source = openConnection(dbsettings::locationOf(file));
    QStringList counts;
    for (const auto& [table, columns] : kCopiedTables)
        counts << QStringLiteral("%1 %2").arg(table).arg(
            writeCsv(*source, table, columns, dir.filePath(table + QStringLiteral(".csv"))));
    QTextStream(stdout) << file << ": " << counts.join(QStringLiteral(", ")) << "\n" << Qt::flush;

    // The floor: the same tables and indexes made first, then psql's \copy of each table.
    dropCopiedTables(url);
    schema::createMissingTables(*PgConnection::open(url));
    double floor = 0;
    for (const auto& [table, columns] : kCopiedTables)
        floor += runMs(psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                              QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), url, QStringLiteral("-c"),
                              QStringLiteral("\\copy %1 (%2) from '%3' with (format csv)")
                                  .arg(table, columns, dir.filePath(table + QStringLiteral(".csv")))});
    dropCopiedTables(url);

    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/pedassess-db");
    const double ours =
        runMs(tool, {QStringLiteral("copy"), QStringLiteral("--from"), file, QStringLiteral("--to"), url});
    printRow(QStringLiteral("copy into the server (ms)"), ours, floor, QStringLiteral("ms"));
    dropCopiedTables(url);
}

// --- file care: backup and check against a plain copy of the file's bytes ---

// The floor: the file's bytes read and written into a new file, then flushed to the disk.
void copyBytes(const QString& from, const QString& to)
{
    QFile in(from);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (!in.open(QIODevice::ReadOnly) || out < 0)
        throw DbError(DbError::Cause::CannotOpen, to);
    constexpr qint64 kChunk = qint64(1) << 20;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    bool written = true;
    for (qint64 read; written && (read = in.read(chunk.data(), kChunk)) > 0;)
        written = ::write(out, chunk.constData(), size_t(read)) == read;
    const bool synced = ::fsync(out) == 0;
    if (::close(out) != 0 || !written || !synced)
        throw DbError(DbError::Cause::IoError, to);
}

// The change of key of a copy of the file, beside a plain copy of its bytes.
void rekeyFloor(const QString& file, int runs)
{
    // Beside the file: the same disk for the copy, its change of key and the floor.
    QTemporaryDir dir(QFileInfo(file).absoluteDir().filePath(QStringLiteral("bench-XXXXXX")));
    const QString copy = dir.filePath(QStringLiteral("baza.dat"));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    if (!QFile::copy(file, copy))
        throw DbError(DbError::Cause::CannotOpen, file);
    // The keys go into a settings file of the measurement's own; the user's stay as they are.
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    QString key = dbsettings::databasePassword();
    std::vector<double> ours, floor;
    // Taken in turns, so that both meet the same state of the disk and its cache.
    for (int run = 0; run < runs; ++run) {
        floor.push_back(timesOf(1, [&] { copyBytes(copy, plain); }).front());
        QFile::remove(plain);
        ours.push_back(timesOf(1, [&] {
                           key = keychange::run(DatabaseLocation::ofFile(copy, key), settings, std::nullopt).newKey;
                       }).front());
    }
    QTextStream(stdout) << "file: " << QFileInfo(copy).size() / 1024 << " KiB\n";
    printRow(QStringLiteral("rekey"), median(ours), median(floor), QStringLiteral("ms"));
}

int fileCare(const QString& command, const QString& file, int runs)
{
    try {
        DatabaseLocation location = dbsettings::locationOf(file);
        const auto connection = openFileFindingKey(location);
        // Beside the file: the same disk for the copy and its floor.
        QTemporaryDir dir(QFileInfo(file).absoluteDir().filePath(QStringLiteral("bench-XXXXXX")));
        const QString plain = dir.filePath(QStringLiteral("plain.dat"));
        QTextStream(stdout) << QFileInfo(file).absoluteFilePath() << ": " << QFileInfo(file).size() / (1024 * 1024)
                            << " MB\n";
        std::vector<double> ours, floor;
        // Taken in turns, so that both meet the same state of the disk and its cache.
        for (int run = 0; run < runs; ++run) {
            floor.push_back(timesOf(1, [&] { copyBytes(file, plain); }).front());
            QFile::remove(plain);
            ours.push_back(timesOf(1, [&] {
                               if (command == QLatin1String("backup"))
                                   filecare::backup(*connection, location.password,
                                                    dir.filePath(QStringLiteral("copies")), {1, 0, 0});
                               else if (!filecare::integrityProblems(*connection).isEmpty())
                                   throw DbError(DbError::Cause::Corrupt, file);
                           }).front());
        }
        printRow(command, median(ours), median(floor), QStringLiteral("ms"));
        return 0;
    } catch (const DbError& e) {
        QTextStream(stderr) << e.text() << "\n";
        return 1;
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    appstyle::apply(app);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("mainwindow")) {
        mainWindow(args.value(1, QStringLiteral("10")).toInt());
        return 0;
    }
    if (args.value(0) == QLatin1String("statistics") && args.size() >= 2) {
        statistics(args.at(1), args.value(2, QStringLiteral("5")).toInt());
        return 0;
    }
    if (args.value(0) == QLatin1String("startup") && args.size() >= 3) {
        startup(args.at(1), args.at(2), args.value(3, QStringLiteral("5")).toInt());
        return 0;
    }
    if (args.value(0) == QLatin1String("startup-child") && args.size() >= 3)
        return startupChild(app, args.at(1), args.at(2));
    if (args.value(0) == QLatin1String("bare-child"))
        return bareChild(app);
    if (args.value(0) == QLatin1String("export") && args.size() >= 2) {
        exports(args.at(1), args.value(2, QStringLiteral("3")).toInt());
        return 0;
    }
    if (args.value(0) == QLatin1String("engines") && args.size() >= 3) {
        engines(args.at(1), args.at(2), args.value(3, QStringLiteral("5")).toInt());
        return 0;
    }
    if (args.value(0) == QLatin1String("data") && args.size() >= 2) {
        dataFloor(args.at(1), args.value(2, QStringLiteral("5")).toInt());
        return 0;
    }
    if (args.value(0) == QLatin1String("copy") && args.size() >= 3) {
        try {
            copyToServer(args.at(1), args.at(2));
        } catch (const DbError& e) {
            QTextStream(stderr) << e.text() << "\n";
            return 1;
        }
        return 0;
    }
    if ((args.value(0) == QLatin1String("backup") || args.value(0) == QLatin1String("check")) && args.size() >= 2)
        return fileCare(args.at(0), args.at(1), args.value(2, QStringLiteral("3")).toInt());
    if (args.value(0) == QLatin1String("report") && args.size() >= 2) {
        report(args.at(1), args.value(2, QStringLiteral("10")).toInt());
        return 0;
    }
    if (args.value(0) == QLatin1String("rekey") && args.size() >= 2) {
        try {
            rekeyFloor(args.at(1), args.value(2, QStringLiteral("3")).toInt());
        } catch (const DbError& e) {
            QTextStream(stderr) << e.text() << "\n";
            return 1;
        }
        return 0;
    }
    QTextStream(stderr) << "Использование: pedassess-bench mainwindow [ПРОГОНОВ] | statistics ФАЙЛ|АДРЕС [ПРОГОНОВ]"
                           " | startup ФАЙЛ ПАРОЛЬ [ПРОГОНОВ] | data ФАЙЛ [ПРОГОНОВ]"
                           " | engines ФАЙЛ АДРЕС [ПРОГОНОВ] | export ФАЙЛ [ПРОГОНОВ] | report ФАЙЛ [ПРОГОНОВ]"
                           " | copy ФАЙЛ АДРЕС | rekey ФАЙЛ [ПРОГОНОВ] | backup ФАЙЛ [ПРОГОНОВ]"
                           " | check ФАЙЛ [ПРОГОНОВ]\n";
    return 2;
}
