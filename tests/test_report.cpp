// The teacher's report of a result: what it says (read back from the PDF with pdftotext),
// its fonts (pdffonts), the "Отчёт…" buttons of the result, own results and statistics
// windows, saving and printing, over a real database.

#include "app/Unit1.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/passwords.h"
#include "data/query.h"
#include "data/storedresults.h"
#include "kit/dialogs.h"
#include "kit/documentbutton.h"
#include "model/development.h"
#include "model/places.h"
#include "questionnaire/Unit4.h"
#include "results/Unit6.h"
#include "results/Unit7.h"
#include "results/report.h"
#include "results/resultgrid.h"
#include "testsupport.h"

#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <sys/stat.h>

namespace {

// The three verdict sentences and the plan heading are searched for and counted as whole strings
// in the extracted text, so a change of wording in the report has to be made here too.
const QString kNot = QStringLiteral("Не владеете компетенцией, требуется повышение квалификации");
const QString kPartly =
    QStringLiteral("Частично владеете компетенцией, требуется повышение квалификации по узким вопросам");
const QString kMastered = QStringLiteral("Владеете компетенцией, не требуется повышение квалификации");
const QString kPlanHeading = QStringLiteral("Направления профессионального развития");

// Runs a tool of poppler-utils; its standard output.
QByteArray run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    // A timeout after 60 seconds or a non-zero exit only logs a warning; the caller still gets
    // whatever standard output was read, often nothing, so the check that follows is what fails.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// The text of a PDF in the order it was written, every run of blanks and line ends as one blank.
QString pdfText(const QString& file)
{
    // The order checks in contents depend on this order: a verdict after its section heading, plan
    // sections one after another. "-" sends the text to standard output instead of a file.
    const QString text =
        QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file, QStringLiteral("-")}));
    // A line broken after a hyphen joins again without a blank.
    return QString(text).replace(QStringLiteral("-\n"), QStringLiteral("-")).simplified();
}

int pageCount(const QString& file)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {file}));
    // With no "Pages:" line, as when pdfinfo failed, the empty capture converts to 0, so page
    // checks fail rather than crash.
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
}

// The lines of pdffonts' table: name, type, encoding, emb, sub, uni, object.
QStringList pdfFonts(const QString& file)
{
    // Empty lines are dropped, so a file with no fonts, or no output at all, gives an empty list,
    // which the font test rejects.
    QStringList lines = QString::fromUtf8(run(QStringLiteral("pdffonts"), {file})).split('\n', Qt::SkipEmptyParts);
    return lines.mid(2); // the header and its rule
}

QString dateText(const QVariant& dat)
{
    // Minutes are the finest unit the report prints, so stored seconds are dropped before
    // comparing with its date line.
    return dat.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

Ticks noTicks()
{
    // Every section of the built-in catalogue gets one false per answer option, so callers can set
    // options by index without resizing.
    Ticks ticks;
    const auto sections = QuestionnaireCatalogue::builtIn().sections();
    for (size_t s = 0; s < sections.size(); ++s)
        ticks.bySection[s].assign(size_t(sections[s]->optionCount()), false);
    return ticks;
}

// A teacher's ticks with every kind of plan entry: s1 item 1 "Требуется повышение…" beside
// a 2-point statement, s3 items with nothing ticked, s5 only 1-point statements in its first
// item, and all of s8 (100 %) and s4 (101 %) with strong items.
Ticks mixedTicks()
{
    // Starting from all-false vectors means only the indexes set below count; contents pins the
    // resulting percentages to 25, 0, 6, 101, 0, 0, 0, 100, 0 for s1 to s9.
    Ticks ticks = noTicks();
    ticks.bySection[0][0] = true; // 1.1: " Разрабатывает и реализует…" (2)
    ticks.bySection[0][8] = true; // 1.1: " Требуется повышение квалификации…" (0)
    // Options 9 to 29 of s1, together with 0 and 8, bring s1 to the 25 % that contents expects.
    for (size_t o = 9; o < 30; ++o)
        ticks.bySection[0][o] = true;
    // This single tick in s3 accounts for its 6 %.
    ticks.bySection[2][0] = true;
    // Every option of s4 and s8 is ticked; s4 comes out at 101 % and s8 at 100 %, the two mastered
    // sections of the report.
    std::fill(ticks.bySection[3].begin(), ticks.bySection[3].end(), true);
    std::fill(ticks.bySection[7].begin(), ticks.bySection[7].end(), true);
    return ticks;
}

// id stays 0 until the test stores the user and copies the returned id here.
struct Teacher {
    qint64 id = 0;
    QString fio = QStringLiteral("Константинопольская Екатерина Александровна");
};

// Stores a result of the ticks as the finish action does; its id.
qint64 storeTicks(TempDatabase& db, qint64 user, const Ticks& ticks, const QString& dat)
{
    // Percentages and ticked places come from the same catalogue and ticks, so the stored row and
    // its answers agree with what developmentPlan computes from the ticks in contents.
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    const SectionPercentages percentages = storedPercentages(catalogue, sectionTotals(catalogue, ticks));
    const qint64 id = answers::storeWithResult(db.connection(), user, percentages, tickedPlaces(catalogue, ticks));
    // The row's time is overwritten with a fixed text, so the report's date line and its order
    // against the other results are known in advance, whatever the clock says.
    db.connection().execute(QStringLiteral("update rez set dat=:d where id=:i"),
                            {{QStringLiteral("d"), dat}, {QStringLiteral("i"), id}});
    return id;
}

StoredResult resultWithId(TempDatabase& db, qint64 id, const QString& fio)
{
    // Reads the stored row back into a StoredResult, the input loadReport takes.
    Query q(db.connection(), QStringLiteral("select * from rez where id=:p1"));
    q.setParams(params::user(id));
    q.open();
    StoredResult result = storedResultAt(q, 0);
    // The name is filled in by hand because the row read here comes from the results table alone.
    result.fio = fio;
    return result;
}

QString writeReport(TempDatabase& db, const StoredResult& result, const QString& name = QStringLiteral("отчёт.pdf"))
{
    // The PDF goes into the test database's own folder.
    const QString file = QDir(db.folder()).filePath(name);
    // Building the report takes three steps in a row: loadReport reads what it needs over the
    // connection, reportDocument lays it out, writePdf writes the file.
    writePdf(reportDocument(loadReport(db.connection(), result)), file);
    return file;
}

} // namespace

// Each slot with a _data partner runs once for each of its rows; the others run once.
class ReportTest : public QObject {
    Q_OBJECT
private slots:
    void contents_data();
    void contents();
    void fontsAreEmbeddedAndTahomaChangesNothing();
    void buttons_data();
    void buttons();
    void savingTheFile_data();
    void savingTheFile();
    void savedWholeOrNotAtAll_data();
    void savedWholeOrNotAtAll();
};

void ReportTest::contents_data()
{
    QTest::addColumn<bool>("olderFile");    // a file without the table of answers
    QTest::addColumn<bool>("withPrevious"); // the teacher has an earlier result
    // The older layout is only tried with an earlier result, so the change column is also checked
    // without points.
    QTest::newRow("answers and an earlier result") << false << true;
    QTest::newRow("answers, first result") << false << false;
    QTest::newRow("older file: no answers") << true << true;
}

void ReportTest::contents()
{
    QFETCH(bool, olderFile);
    QFETCH(bool, withPrevious);
    // The older layout has no table of answers, so the report has only the stored percentages to
    // work from.
    TempDatabase db(TempDatabase::kPassword, olderFile ? TempDatabase::Made::BeforeAnswers : TempDatabase::Made::Today);
    Teacher kate;
    kate.id = db.addUser(kate.fio, QStringLiteral("k"));
    // Another teacher's result between the two: not this teacher's previous one.
    const qint64 other = db.addUser(QStringLiteral("Борисова Вера"), QStringLiteral("b"));
    // All nine sections at 90 %: if this were taken as the previous result, s1 would read −65
    // instead of −15.
    db.addResult(other, "2026-02-01 10:00:00", {90, 90, 90, 90, 90, 90, 90, 90, 90});
    if (withPrevious)
        db.addResult(kate.id, "2025-12-01 10:00:00", {40, 0, 30, 100, 20, 0, 0, 100, 0});
    const Ticks ticks = mixedTicks();
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    const SectionPercentages percentages = storedPercentages(catalogue, sectionTotals(catalogue, ticks));
    // Pins what the ticks amount to, so a change in the catalogue shows up here before the text
    // checks below fail for less clear reasons.
    QCOMPARE(percentages, (SectionPercentages{25, 0, 6, 101, 0, 0, 0, 100, 0}));
    qint64 id = 0;
    if (olderFile) {
        // For the older layout only the nine percentages are stored, with the values the ticks
        // give, so verdicts and changes match the other rows.
        id = db.addResult(kate.id, "2026-03-05 14:07:31", QList<int>(percentages.begin(), percentages.end()));
    } else {
        // Here the answers are stored as well, which the points, the plan and the strong sides
        // need.
        id = storeTicks(db, kate.id, ticks, "2026-03-05 14:07:31");
    }

    const QString file = writeReport(db, resultWithId(db, id, kate.fio));
    const QString text = pdfText(file);
    QVERIFY2(text.contains(QStringLiteral("Отчёт о самооценке профессиональной компетентности")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Педагог: ") + kate.fio));
    QVERIFY(text.contains(QStringLiteral("Дата прохождения: 05.03.2026 14:07")));
    // The verdicts in section order: s4 and s8 mastered, the rest not.
    QCOMPARE(text.count(kMastered), 2);
    QCOMPARE(text.count(kNot), 7);
    QCOMPARE(text.count(kPartly), 0);
    // The first mastered verdict comes after the s4 heading, so verdicts follow section order
    // rather than being grouped.
    QVERIFY(text.indexOf(kMastered) > text.indexOf(QStringLiteral("s4 Трудовые действия")));
    QVERIFY(text.contains(QStringLiteral("График результатов тестирования")));
    QVERIFY(text.contains(QStringLiteral("Процент")));
    // Change against 01.12.2025 in percentage points, section by section.
    if (withPrevious) {
        QVERIFY(text.contains(QStringLiteral("к прохождению 01.12.2025 10:00")));
        // Section, its points where known, its percentage and the change.
        const QList<QStringList> rows{{"s1 Трудовые действия", "30 из 119", "25 ▼ −15"},
                                      {"s3 Необходимые знания", "2 из 36", "6 ▼ −24"},
                                      {"s4 Трудовые действия", "103 из 102", "101 ▲ +1"},
                                      {"s5 Необходимые умения", "0 из 43", "0 ▼ −20"},
                                      {"s6 Необходимые знания", "0 из 21", "0 = 0"}};
        // The row is taken by value, so removeAt changes only the copy.
        for (QStringList row : rows) {
            // Without answers there are no points, so the percentage follows the title directly.
            if (olderFile)
                row.removeAt(1);
            QVERIFY2(text.contains(row.join(' ')), qPrintable(row.join(' ') + QStringLiteral(" in ") + text));
        }
    } else {
        // The other teacher's result must not count as an earlier one, so no arrow appears
        // anywhere.
        QVERIFY(text.contains(QStringLiteral("Изменение: первое прохождение")));
        QVERIFY(!text.contains(QStringLiteral("▲")) && !text.contains(QStringLiteral("▼")));
    }
    if (olderFile) {
        // Nothing that needs the answers: no points, no plan, no strong sides.
        QVERIFY(!text.contains(kPlanHeading));
        QVERIFY(!text.contains(QStringLiteral("Сильные стороны")));
        QVERIFY(!text.contains(QStringLiteral("Баллы")));
        QVERIFY(text.contains(QStringLiteral("1. Обучающая деятельность — около 32 из 186 баллов")));
        // Everything fits on one page once the plan and the strong sides are gone.
        QCOMPARE(pageCount(file), 1);
        return;
    }
    // With answers the same total is printed exactly; each of the three activities shows its
    // points of its maximum.
    QVERIFY(text.contains(QStringLiteral("1. Обучающая деятельность — 32 из 186 баллов")));
    QVERIFY(text.contains(QStringLiteral("2. Воспитательная деятельность — 103 из 166 баллов")));
    QVERIFY(text.contains(QStringLiteral("3. Развивающая деятельность — 25 из 138 баллов")));
    QVERIFY(text.contains(kPlanHeading));
    // The rule text comes from the same function the report uses, so only its presence is checked,
    // not its wording.
    QVERIFY(text.contains(developmentRule()));
    // Every item of the plan with its title and its own 0-point statements, weakest section first.
    const DevelopmentPlan plan = developmentPlan(catalogue, ticks);
    // at only moves forward: each section heading must be found after the previous one, which
    // checks the order in which the plan lists the sections.
    int at = text.indexOf(kPlanHeading);
    for (const SectionToDevelop& section : plan.sections) {
        // Sections are 0-based in the plan and printed as s1 to s9.
        const int heading = text.indexOf(QStringLiteral("s%1 ").arg(section.section + 1), at);
        QVERIFY2(heading > at, qPrintable(QStringLiteral("s%1").arg(section.section + 1)));
        at = heading;
        for (const ItemToDevelop& item : section.items) {
            // Titles and statement texts are simplified because pdfText turns every run of blanks
            // and line breaks into one blank.
            QVERIFY2(text.contains(item.competence->title.simplified()), qPrintable(item.competence->title));
            for (const AnswerOption* zero : item.zeroTicked)
                QVERIFY(text.contains(QStringLiteral("«%1»").arg(zero->text.simplified())));
        }
    }
    // The ticked 0-point statement of item 1.1 is quoted after the item title, even though a
    // 2-point statement of the same item is ticked too.
    QVERIFY(text.contains(QStringLiteral("1.1 Разработка и реализация программ учебных дисциплин в рамках основной "
                                         "общеобразовательной программы отмечено: «Требуется повышение квалификации "
                                         "по данному трудовому действию»")));
    // Items where no 1- or 2-point statement was ticked get this sentence.
    QVERIFY(text.contains(QStringLiteral("не отмечено ни одного утверждения на 1 или 2 балла")));
    // Strong sides come after the last plan section found; each strong item's title is searched
    // from there on.
    const int strong = text.indexOf(QStringLiteral("Сильные стороны"));
    QVERIFY(strong > at);
    // Without this, an empty list would make the loop below check nothing.
    QVERIFY(!plan.strengths.empty());
    for (const StrongItem& item : plan.strengths)
        QVERIFY(text.indexOf(item.competence->title.simplified(), strong) > strong);
    // Answers, plan and strong sides together take more than one page.
    QVERIFY(pageCount(file) >= 2);
}

void ReportTest::fontsAreEmbeddedAndTahomaChangesNothing()
{
    // The default database keeps answers, so the report has its plan and strong sides, the parts
    // with the most text.
    TempDatabase db;
    // The name is later searched in the extracted text, so its letters must come through the
    // embedded fonts' text mapping.
    const qint64 kate = db.addUser(QStringLiteral("Ёлкина Йоланта Щукина"), QStringLiteral("k"));
    const qint64 id = storeTicks(db, kate, mixedTicks(), "2026-03-05 14:07:31");
    const StoredResult result = resultWithId(db, id, QStringLiteral("Ёлкина Йоланта Щукина"));
    const QString withTahoma = writeReport(db, result, QStringLiteral("a.pdf"));
    const QStringList fonts = pdfFonts(withTahoma);
    QVERIFY(!fonts.isEmpty());
    for (const QString& font : fonts) {
        // Columns are counted from the end because the type column can hold more than one word,
        // while the last two are the object number and its generation, which puts emb fifth from
        // the end.
        const QStringList columns = font.simplified().split(' ');
        // Every font in the file must be of the one family the report embeds, whatever other fonts
        // the application has registered.
        QVERIFY2(columns.first().contains(QStringLiteral("DejaVuSans")), qPrintable(font));
        QVERIFY2(columns.size() >= 5 && columns[columns.size() - 5] == QStringLiteral("yes"), qPrintable(font)); // emb
    }
    QVERIFY(pdfText(withTahoma).contains(QStringLiteral("Ёлкина Йоланта Щукина")));

    // Without the Tahoma the program registers, every page looks the same.
    QVERIFY(QFontDatabase::removeAllApplicationFonts());
    const QString withoutTahoma = writeReport(db, result, QStringLiteral("b.pdf"));
    // The font is registered again so later tests in the same process find it as before.
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
    for (const QString& pdf : {withTahoma, withoutTahoma})
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), pdf, pdf});
    for (int page = 1; page <= pageCount(withTahoma); ++page) {
        const QImage a(withTahoma + QStringLiteral("-%1.png").arg(page));
        const QImage b(withoutTahoma + QStringLiteral("-%1.png").arg(page));
        // Two missing images would compare equal, so the first must have loaded.
        QVERIFY(!a.isNull());
        QCOMPARE(a, b);
    }
}

void ReportTest::buttons_data()
{
    QTest::addColumn<QString>("window"); // where "Отчёт…" is pressed
    QTest::addColumn<bool>("print");     // "Печать…", else "Сохранить в PDF…"
    // "Form4-older" and "Form6-empty" open the same windows over a different database: the older
    // layout, or one without results of the logged-in user.
    QTest::newRow("result window, PDF") << "Form4" << false;
    QTest::newRow("result window, printer") << "Form4" << true;
    QTest::newRow("result window, older file") << "Form4-older" << false;
    QTest::newRow("own results, second row, PDF") << "Form6" << false;
    QTest::newRow("own results, second row, printer") << "Form6" << true;
    QTest::newRow("statistics, another teacher, PDF") << "Form7" << false;
    QTest::newRow("own results without rows") << "Form6-empty" << false;
}

void ReportTest::buttons()
{
    QFETCH(QString, window);
    QFETCH(bool, print);
    // The suffix picks the older database layout; the prefix still selects the window.
    const bool olderFile = window.endsWith(QLatin1String("-older"));
    TempDatabase db(TempDatabase::kPassword, olderFile ? TempDatabase::Made::BeforeAnswers : TempDatabase::Made::Today);
    const QString adminName = QStringLiteral("Алексеева Анна");
    // The hash is stored, as login needs it; the last argument differs between the logged-in user
    // and the second teacher.
    const qint64 admin = db.addUser(adminName, passwords::hash(QStringLiteral("a")), 2);
    const qint64 vera = db.addUser(QStringLiteral("Борисова Вера"), passwords::hash(QStringLiteral("b")), 1);
    // Two results of the logged-in user; the empty case leaves own results without rows.
    if (window != QLatin1String("Form6-empty")) {
        db.addResult(admin, "2025-11-20 10:00:00", {10, 20, 30, 40, 50, 60, 70, 80, 90});
        db.addResult(admin, "2026-01-15 09:30:00", {12, 22, 32, 42, 52, 62, 72, 82, 92});
    }
    // The second teacher's result is stored with answers, so it has a plan; the older layout has
    // no table for answers.
    if (!olderFile)
        storeTicks(db, vera, mixedTicks(), "2026-02-10 11:45:00");
    auto program = startAs(db, adminName, QStringLiteral("a"));
    DialogScript dialogs;
    const QString file = QDir(db.folder()).filePath(QStringLiteral("report.pdf"));
    // The dialog script answers the next print dialog by printing into the file, or the next save
    // dialog with its name, so both paths end in the same PDF.
    if (print)
        dialogs.printIntoNext(file);
    else
        dialogs.fileNameNext(file);
    // One button offers both actions; the row's flag picks which one is triggered.
    const auto press = [&](DocumentButton& button) { (print ? button.print : button.savePdf)->trigger(); };

    // The name stays the logged-in user's except in statistics; every branch sets its own date.
    QString expectedDate = QStringLiteral("15.01.2026 09:30"), expectedName = adminName;
    if (window.startsWith(QLatin1String("Form4"))) {
        // Ticks one option in the main window, so the click below stores a new result with
        // answers.
        tick(*refs::Form1, 0, 8);
        withModal(
            refs::Form4, [] { QTest::mouseClick(refs::Form1->sBitBtn1, Qt::LeftButton); },
            [&] {
                press(*refs::Form4->sBitBtn2);
                refs::Form4->close();
            });
        // The new result carries the time of the run, so the expected date is read back from the
        // newest row of the logged-in user.
        expectedDate =
            dateText(db.scalar(QStringLiteral("select max(dat) from rez where id_user=:p1"), params::user(admin)));
    } else if (window.startsWith(QLatin1String("Form6"))) {
        withModal(
            refs::Form6, [] { refs::Form1->d1->trigger(); },
            [&] {
                // Own results list newest first, so row 1 is the older of the two seeded results.
                refs::Form6->sDBGrid1->selectRow(1);
                press(*refs::Form6->sBitBtn3);
                refs::Form6->close();
            });
        expectedDate = QStringLiteral("20.11.2025 10:00");
    } else {
        withModal(
            refs::Form7, [] { refs::Form1->N3->trigger(); },
            [&] {
                // Typing the surname narrows the statistics to the second teacher's single result,
                // which becomes the current row.
                refs::Form7->sEdit1->setText(QStringLiteral("Борисова"));
                press(*refs::Form7->sBitBtn3);
                refs::Form7->close();
            });
        expectedDate = QStringLiteral("10.02.2026 11:45");
        expectedName = QStringLiteral("Борисова Вера");
    }
    // Own results without rows: the button only says there is nothing to report, asks for no file
    // and writes none.
    if (window == QLatin1String("Form6-empty")) {
        QCOMPARE(dialogs.texts(DialogScript::Kind::Notice), QStringList{"Нет результата для отчёта."});
        QVERIFY(dialogs.texts(DialogScript::Kind::SaveFile).isEmpty());
        QVERIFY(!QFile::exists(file));
        return;
    }
    // Exactly one dialog of the chosen kind and no error.
    QCOMPARE(dialogs.texts(print ? DialogScript::Kind::Print : DialogScript::Kind::SaveFile).size(), 1);
    QCOMPARE(dialogs.texts(DialogScript::Kind::Error), QStringList());
    const QString text = pdfText(file);
    QVERIFY2(text.contains(QStringLiteral("Педагог: ") + expectedName), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Дата прохождения: ") + expectedDate), qPrintable(text));
    // The ones stored with their answers have a plan; the others have none.
    QCOMPARE(text.contains(kPlanHeading), window == QLatin1String("Form7") || window == QLatin1String("Form4"));
    // Against the teacher's result before it, in percentage points.
    if (window.startsWith(QLatin1String("Form4")))
        QVERIFY2(text.contains(QStringLiteral("к прохождению 15.01.2026 09:30")), qPrintable(text));
}

void ReportTest::savingTheFile_data()
{
    QTest::addColumn<QString>("typed");    // the name given in the save dialog; empty: cancelled
    QTest::addColumn<QString>("existing"); // a file there before, holding "keep me"
    QTest::addColumn<bool>("replace");     // the answer to the replace question
    QTest::addColumn<QString>("written");  // the PDF written; empty: none
    QTest::addColumn<QString>("error");    // a part of the error shown; empty: none
    // clang-format off
    QTest::newRow("no extension: .pdf added")  << "отчёт"       << ""          << false << "отчёт.pdf"  << "";
    QTest::newRow("existing, not replaced")    << "старый.pdf"  << "старый.pdf" << false << ""          << "";
    QTest::newRow("existing, replaced")        << "старый"      << "старый.pdf" << true  << "старый.pdf" << "";
    QTest::newRow("cancelled")                 << ""            << ""          << false << ""           << "";
    QTest::newRow("no such folder")            << "нет папки/отчёт" << ""      << false << ""           << "Не удалось записать файл";
    // clang-format on
}

void ReportTest::savingTheFile()
{
    QFETCH(QString, typed);
    QFETCH(QString, existing);
    QFETCH(bool, replace);
    QFETCH(QString, written);
    QFETCH(QString, error);
    TempDatabase db;
    const qint64 anna = db.addUser(QStringLiteral("Алексеева Анна"), passwords::hash(QStringLiteral("a")), 1);
    db.addResult(anna, "2026-01-10 10:00:00", {55, 66, 77, 88, 99, 44, 33, 22, 11});
    const QDir dir(db.folder());
    // The file is closed when f leaves the block, so "keep me" is on disk before the program
    // starts.
    if (!existing.isEmpty()) {
        QFile f(dir.filePath(existing));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // Taken after the existing file is made, so that file is part of what must remain.
    const QStringList before = dir.entryList(QDir::Files);
    auto program = startAs(db, QStringLiteral("Алексеева Анна"), QStringLiteral("a"));
    DialogScript dialogs;
    // For the cancelled row no name is queued.
    if (!typed.isEmpty())
        dialogs.fileNameNext(dir.filePath(typed));
    // The answer is queued in every row but used only where a replace question is asked.
    dialogs.answerNext(replace);
    withModal(
        refs::Form6, [] { refs::Form1->d1->trigger(); },
        [&] {
            refs::Form6->sBitBtn3->savePdf->trigger();
            QVERIFY(refs::Form6->isVisible()); // the window stays, also after an error
            refs::Form6->close();
        });
    // The save dialog comes up with the PDF filter in every row, the cancelled one included.
    QCOMPARE(dialogs.texts(DialogScript::Kind::SaveFile), QStringList{"PDF (*.pdf)"});
    const QStringList errors = dialogs.texts(DialogScript::Kind::Error);
    // One error at most, and only for the missing folder.
    QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty()) {
        // What to do, and beneath it the system's words.
        QVERIFY2(errors.first().startsWith(error), qPrintable(errors.first()));
        // After the sentence comes what to do about the missing folder, then a line break before
        // the system's own words.
        QVERIFY2(errors.first().contains(QStringLiteral("такой папки нет. Выберите существующую папку и повторите.\n")),
                 qPrintable(errors.first()));
    }
    // The folder must hold exactly what was there plus the PDF written: no temporary or partial
    // file stays beside it.
    QStringList expected = before;
    if (!written.isEmpty() && !expected.contains(written))
        expected << written;
    QStringList after = dir.entryList(QDir::Files);
    expected.sort();
    after.sort();
    QCOMPARE(after, expected);
    // A written report carries the user's name; where nothing was written, the old file keeps its
    // bytes.
    if (!written.isEmpty())
        QVERIFY(pdfText(dir.filePath(written)).contains(QStringLiteral("Алексеева Анна")));
    else if (!existing.isEmpty()) {
        QFile kept(dir.filePath(existing));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep me"));
    }
}

void ReportTest::savedWholeOrNotAtAll_data()
{
    QTest::addColumn<QString>("place"); // what the name is
    QTest::addColumn<QString>("error"); // what follows «file»: in the message; empty: saved
    QTest::newRow("a page short of room") << "short"
                                          << "на диске не хватило места";
    QTest::newRow("just room") << "room"
                               << "";
    QTest::newRow("FIFO") << "fifo"
                          << "под этим именем не обычный файл";
    QTest::newRow("link to a FIFO") << "link to fifo"
                                    << "под этим именем не обычный файл";
}

// "Сохранить в PDF…" on a disk without room for the last bytes, or onto a FIFO: the failure
// is reported, the old file or the node stays as it was, nothing is left behind; where the
// report just fits, it is saved whole.
void ReportTest::savedWholeOrNotAtAll()
{
    QFETCH(QString, place);
    QFETCH(QString, error);
    TempDatabase db;
    const qint64 kate = db.addUser(QStringLiteral("Ёлкина Йоланта Щукина"), QStringLiteral("k"));
    const qint64 id = storeTicks(db, kate, mixedTicks(), "2026-03-05 14:07:31");
    // The document is laid out once and written onto the prepared place below.
    const PagedDocument document =
        reportDocument(loadReport(db.connection(), resultWithId(db, id, QStringLiteral("Ёлкина Йоланта Щукина"))));
    // A separate copy in the database folder measures the report, to size the room left on the
    // small disk.
    const qint64 size = QFileInfo(writeReport(db, resultWithId(db, id, QStringLiteral("Ёлкина Йоланта Щукина")),
                                              QStringLiteral("reference.pdf")))
                            .size();
    const QString dir = QDir(db.folder()).filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/отчёт.pdf");
    // The POSIX calls below need the path in the file-system encoding.
    const QByteArray name = QFile::encodeName(path);
    // Only the two room cases need a tmpfs; the FIFO cases use the ordinary folder.
    std::optional<Tmpfs> disk;
    if (place == QLatin1String("short") || place == QLatin1String("room")) {
        // A 1 MB tmpfs over the folder; where one cannot be mounted, the row is skipped, not
        // failed.
        disk.emplace(dir, "1m");
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk->error()));
        // An old file is in place: a failed save must leave it as it was.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
        old.close();
        // A PDF's size varies by a few bytes (its times); the last ones do not fit when short.
        constexpr qint64 kPage = 4096, kSlack = 64;
        // Whole 4096-byte pages, rounded down for short and up for room, with 64 bytes of slack.
        // For a 20000-byte report, short gives (20000 − 65) / 4096 = 4 pages, 16384 bytes; room
        // gives (20000 + 64 + 4095) / 4096 = 5 pages, 20480 bytes.
        const qint64 pages =
            place == QLatin1String("short") ? (size - kSlack - 1) / kPage : (size + kSlack + kPage - 1) / kPage;
        // leaveRoom is asked to leave that many bytes free beside the filler file.
        QVERIFY(leaveRoom(dir + QStringLiteral("/filler"), pages * kPage));
    } else if (place == QLatin1String("fifo")) {
        // A FIFO right at the report's name; opening a FIFO for writing waits for a reader, and
        // the expected message says it is not a regular file.
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else {
        // Here the name is a symbolic link to a FIFO elsewhere in the folder; the link itself must
        // stay as it is.
        QCOMPARE(::mkfifo(QFile::encodeName(dir + QStringLiteral("/канал")).constData(), 0600), 0);
        QVERIFY(QFile::link(dir + QStringLiteral("/канал"), path));
    }
    struct stat before {};
    // lstat does not follow links, so for the link row the link itself is recorded and compared
    // later.
    QCOMPARE(::lstat(name.constData(), &before), 0);
    // The listing includes hidden and system entries, so any leftover file or node would show.
    const QStringList files =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    QString shown;
    // writePdf reports a failure by throwing std::runtime_error; its text is what the program
    // would show.
    try {
        writePdf(document, path);
    } catch (const std::runtime_error& e) {
        shown = QString::fromUtf8(e.what());
    }
    if (error.isEmpty()) {
        // Where the report just fits, there is no error and the whole file reads back.
        QCOMPARE(shown, QString());
        QVERIFY(pdfText(path).contains(QStringLiteral("Ёлкина Йоланта Щукина")));
    } else {
        // The sentence, then the system's words on the next line.
        QVERIFY2(shown.startsWith(QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, error)),
                 qPrintable(shown));
        // The system's words follow on a second line, with no line break at the very end.
        QVERIFY2(shown.indexOf(QLatin1Char('\n')) > 0 && !shown.endsWith(QLatin1Char('\n')), qPrintable(shown));
        struct stat after {};
        QCOMPARE(::lstat(name.constData(), &after), 0);
        // Same inode and mode: the old file, the FIFO or the link was neither replaced nor changed
        // in kind.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        // Only the old regular file has content to compare.
        if (S_ISREG(before.st_mode)) {
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("keep me"));
        }
    }
    // Nothing new and nothing gone in the folder: no temporary file and no partial report remains.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), files);
}

PEDASSESS_TEST_MAIN(ReportTest)
#include "test_report.moc"
