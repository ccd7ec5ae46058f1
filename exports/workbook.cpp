/*
 * Writes a ResultTable and its ResultSummary as an .xlsx file through libxlsxwriter. writeWorkbook
 * opens the SafeFile target first. writeBook then builds the book in a temporary folder: formats,
 * the results sheet, the summary sheet, then close, which writes the file. The result is copied
 * into the target before commit. Workbook owns the library handle, so the book is closed once
 * whether the work finishes or throws. Formats holds the cell formats made once per book. Library
 * and safefile failures both surface as ExportError naming the path.
 */
#include "exports/workbook.h"

#include "data/safefile.h"
#include "data/statements.h"
#include "model/scoring.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <xlsxwriter.h>

namespace {

constexpr int kRowsPerProgress = 4096;
constexpr double kMaxColumnWidth = 60;

// The band colours of the result grids.
constexpr std::array<lxw_color_t, 3> kBandColours{0xFFB0B0, 0xFFFF00, 0x8CFFC6};

// What each section stands for, as the band legend names it.
const std::array<const char*, 9> kSectionNames{
    "s1 — обучение: трудовые действия",   "s2 — обучение: необходимые умения",   "s3 — обучение: необходимые знания",
    "s4 — воспитание: трудовые действия", "s5 — воспитание: необходимые умения", "s6 — воспитание: необходимые знания",
    "s7 — развитие: трудовые действия",   "s8 — развитие: необходимые умения",   "s9 — развитие: необходимые знания"};

// The workbook being written; closed (which writes it) exactly once, also on a failure.
class Workbook {
public:
    explicit Workbook(const QByteArray& path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        book_ = workbook_new_opt(path.constData(), &options);
        if (!book_)
            throw std::runtime_error("workbook_new_opt");
    }
    ~Workbook()
    {
        // After close() the handle is null, so the destructor closes only a book left open by an
        // exception.
        if (book_)
            workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return book_; }
    lxw_error close()
    {
        // The library writes the file here, so this is the error code that writeBook checks.
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        return error;
    }

private:
    lxw_workbook* book_ = nullptr;
};

struct Formats {
    lxw_format* title;
    lxw_format* heading;
    lxw_format* date;
    lxw_format* average;
    std::array<lxw_format*, 3> bands;
};

// Every format is added to the book before the first sheet is written. bands[0..2] are indexed by
// the band number that bandOfStored returns.
Formats makeFormats(lxw_workbook* book)
{
    Formats formats{};
    formats.title = workbook_add_format(book);
    format_set_bold(formats.title);
    format_set_font_size(formats.title, 14);
    formats.heading = workbook_add_format(book);
    format_set_bold(formats.heading);
    format_set_text_wrap(formats.heading);
    format_set_align(formats.heading, LXW_ALIGN_VERTICAL_CENTER);
    formats.date = workbook_add_format(book);
    format_set_num_format(formats.date, "dd.mm.yyyy hh:mm:ss");
    format_set_align(formats.date, LXW_ALIGN_CENTER);
    formats.average = workbook_add_format(book);
    format_set_num_format(formats.average, "0.0");
    for (size_t band = 0; band < 3; ++band) {
        formats.bands[band] = workbook_add_format(book);
        format_set_bg_color(formats.bands[band], kBandColours[band]);
        format_set_align(formats.bands[band], LXW_ALIGN_CENTER);
    }
    return formats;
}

// Compares the field with columns::section(0) through section(8); these are the columns whose
// numbers get band colours.
bool isSection(const QString& field)
{
    for (int s = 0; s < 9; ++s) {
        if (field == columns::section(s))
            return true;
    }
    return false;
}

void writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const QVariant& value, bool section,
               const Formats& formats)
{
    if (value.isNull())
        return;
    // Dates are written as real spreadsheet dates in the dd.mm.yyyy hh:mm:ss format, using whole
    // seconds and dropping milliseconds.
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime at = value.toDateTime();
        lxw_datetime cell{at.date().year(), at.date().month(),  at.date().day(),
                          at.time().hour(), at.time().minute(), double(at.time().second())};
        worksheet_write_datetime(sheet, row, column, &cell, formats.date);
        return;
    }
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    // A QString that parses as a number, such as the text "123", stays text. Only non-string
    // variants that convert become numbers.
    const bool numeric = isNumber && value.typeId() != QMetaType::QString;
    if (numeric) {
        // A section value of 85.0 takes bands[bandOfStored(85)], and numbers in other columns get
        // no format.
        lxw_format* format = section ? formats.bands[size_t(bandOfStored(int(number)))] : nullptr;
        worksheet_write_number(sheet, row, column, number, format);
        return;
    }
    // Anything else is written as UTF-8 text. A null value has already returned and left the cell
    // empty.
    worksheet_write_string(sheet, row, column, value.toString().toUtf8().constData(), nullptr);
}

// Widths in characters that fit the titles and the longest value of each column.
std::vector<double> columnWidths(const ResultTable& table)
{
    std::vector<double> widths;
    for (const ExportColumn& column : table.columns)
        widths.push_back(double(column.title.size()) + 2);
    for (const std::vector<QVariant>& row : table.rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            // A date counts as 19 characters, the length of "05.03.2026 14:07:31", and other
            // values count by their text length. Each width adds 2, as the titles do, and is
            // capped at 60.
            const int length = row[c].typeId() == QMetaType::QDateTime ? 19 : int(row[c].toString().size());
            widths[c] = std::max(widths[c], double(length) + 2);
        }
    }
    for (double& width : widths)
        width = std::min(width, kMaxColumnWidth);
    return widths;
}

void writeResults(lxw_workbook* book, const ResultTable& table, const Formats& formats, const ExportProgress& progress)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Результаты");
    const std::vector<double> widths = columnWidths(table);
    for (size_t c = 0; c < table.columns.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    // Freezes the title row. The autofilter spans from the title row down to row rows.size(),
    // which is the last data row because data starts at row 1.
    worksheet_freeze_panes(sheet, 1, 0);
    // Skipped when there are no columns, since columns.size() - 1 would wrap around.
    if (!table.columns.empty())
        worksheet_autofilter(sheet, 0, 0, lxw_row_t(table.rows.size()), lxw_col_t(table.columns.size() - 1));

    std::vector<bool> sections;
    for (size_t c = 0; c < table.columns.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.columns[c].title.toUtf8().constData(), formats.heading);
        sections.push_back(isSection(table.columns[c].field));
    }
    const int total = int(table.rows.size());
    for (int row = 0; row < total; ++row) {
        const std::vector<QVariant>& values = table.rows[size_t(row)];
        for (size_t c = 0; c < values.size(); ++c)
            writeCell(sheet, lxw_row_t(row + 1), lxw_col_t(c), values[c], sections[c], formats);
        // Progress is reported on rows 0, 4096, 8192 and so on. The final done equal to total
        // comes from writeWorkbook after commit.
        if (progress && row % kRowsPerProgress == 0)
            progress(row, total);
    }
}

// One table of the summary sheet from the given row on; returns the row after it.
lxw_row_t writeSummaryTable(lxw_worksheet* sheet, lxw_row_t row, const char* caption,
                            const std::array<SectionSummary, 9>& sections, const Formats& formats)
{
    worksheet_write_string(sheet, row++, 0, caption, formats.heading);
    const std::array<const char*, 5> titles{"Раздел", "Не владеет (менее 50 %)", "Частично владеет (50–79 %)",
                                            "Владеет (80 % и более)", "Средний процент"};
    for (size_t c = 0; c < titles.size(); ++c) {
        // Columns 1 to 3 head the three bands, so each title takes its band's colour: c=1 uses
        // bands[0].
        lxw_format* format = c >= 1 && c <= 3 ? formats.bands[c - 1] : formats.heading;
        worksheet_write_string(sheet, row, lxw_col_t(c), titles[c], format);
    }
    ++row;
    for (size_t s = 0; s < 9; ++s, ++row) {
        worksheet_write_string(sheet, row, 0, kSectionNames[s], nullptr);
        for (size_t band = 0; band < 3; ++band)
            worksheet_write_number(sheet, row, lxw_col_t(band + 1), sections[s].bands[band], nullptr);
        if (sections[s].average)
            worksheet_write_number(sheet, row, 4, *sections[s].average, formats.average);
    }
    // Leaves one empty row after the ninth section, so a table started at the returned row stands
    // apart.
    return row + 1;
}

void writeSummary(lxw_workbook* book, const ResultTable& table, const ResultSummary& summary, const Formats& formats)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Сводка");
    worksheet_set_column(sheet, 0, 0, 38, nullptr);
    worksheet_set_column(sheet, 1, 4, 16, nullptr);
    const QString filter = table.filter.isEmpty() ? QStringLiteral("нет") : QStringLiteral("«%1»").arg(table.filter);
    const QString title =
        QStringLiteral("Результаты самооценки на %1").arg(table.madeAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    worksheet_write_string(sheet, 0, 0, title.toUtf8().constData(), formats.title);
    worksheet_write_string(sheet, 1, 0, QStringLiteral("Фильтр по ФИО: %1").arg(filter).toUtf8().constData(), nullptr);
    const QString counts = QStringLiteral("Результатов: %1, педагогов: %2").arg(summary.results).arg(summary.users);
    worksheet_write_string(sheet, 2, 0, counts.toUtf8().constData(), nullptr);
    // The header uses rows 0 to 2 and row 3 stays empty. The first table fills rows 4 to 14
    // (caption, titles, nine sections) and returns 16, leaving row 15 blank.
    lxw_row_t row = writeSummaryTable(sheet, 4, "Все результаты", summary.all, formats);
    writeSummaryTable(sheet, row, "Последний результат каждого педагога", summary.latest, formats);
}

// Writes the workbook into the scratch file `written`.
void writeBook(const QString& written, const ResultTable& table, const ResultSummary& summary, const QString& path,
               const ExportProgress& progress)
{
    // Any std::runtime_error in the block, such as workbook_new_opt returning null, becomes an
    // ExportError. By then the Workbook destructor has already closed the book.
    lxw_error error = LXW_NO_ERROR;
    try {
        Workbook book(QFile::encodeName(written));
        const Formats formats = makeFormats(book.get());
        writeResults(book.get(), table, formats, progress);
        writeSummary(book.get(), table, summary, formats);
        error = book.close();
    } catch (const std::runtime_error&) {
        throw ExportError(cannotWriteSentence(path), QStringLiteral("libxlsxwriter: не удалось начать книгу"));
    }
    // close() reports an error code rather than throwing, so the code is checked after the try and
    // turned into an ExportError with the library's own message.
    if (error != LXW_NO_ERROR)
        throw ExportError(cannotWriteSentence(path), QString::fromUtf8(lxw_strerror(error)));
}

} // namespace

void writeWorkbook(const ResultTable& table, const ResultSummary& summary, const QString& path,
                   const ExportProgress& progress)
{
    // The library writes the whole file when it closes the workbook: it does so in a folder
    // of its own, and the file is then copied into its place by the safe writer, opened first
    // so that a name that cannot be written is refused before the work.
    try {
        safefile::SafeFile target(path);
        // The temporary folder, with export.xlsx in it, is removed when scratch goes out of scope,
        // which happens after the copy.
        QTemporaryDir scratch;
        if (!scratch.isValid())
            throw ExportError(cannotWriteSentence(path), scratch.errorString());
        const QString written = scratch.filePath(QStringLiteral("export.xlsx"));
        writeBook(written, table, summary, path, progress);
        // copyInto and commit throw safefile::Error, which is caught below. ExportErrors thrown by
        // writeBook pass through this catch untouched.
        safefile::copyInto(written, target);
        target.commit();
    } catch (const safefile::Error& e) {
        throw ExportError(e.sentence(), e.detail());
    }
    if (progress)
        progress(int(table.rows.size()), int(table.rows.size()));
}
