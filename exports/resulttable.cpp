/*
 * Copies a query's visible rows into a ResultTable, keeping each row's user, date and nine section
 * percentages beside the displayed values. summarize reduces those to per-section band counts and
 * averages for the workbook's summary sheet. writeExport chooses the CSV or the workbook writer,
 * and only the workbook path calls summarize. ExportError carries a Russian sentence and the
 * system's detail, joined by a newline for what().
 */
#include "exports/resulttable.h"

#include "data/statements.h"
#include "exports/csv.h"
#include "exports/workbook.h"
#include "model/scoring.h"

#include <map>

ResultTable resultTableOf(const Query& query, std::vector<ExportColumn> columns, const QString& filter)
{
    ResultTable table;
    table.columns = std::move(columns);
    table.filter = filter;
    table.madeAt = QDateTime::currentDateTime();
    std::vector<int> indexes;
    for (const ExportColumn& column : table.columns)
        indexes.push_back(query.fieldIndex(column.field));
    // Section columns are looked up apart from the chosen columns, so the summary has percentages
    // even when the export leaves those columns out.
    std::array<int, 9> sectionIndexes{};
    for (int s = 0; s < 9; ++s)
        sectionIndexes[size_t(s)] = query.fieldIndex(columns::section(s));
    const int user = query.fieldIndex(QStringLiteral("id_user"));
    const int date = query.fieldIndex(columns::date);

    const int count = query.recordCount();
    table.rows.reserve(size_t(count));
    for (int row = 0; row < count; ++row) {
        std::vector<QVariant> values;
        values.reserve(indexes.size());
        for (int index : indexes)
            values.push_back(query.value(row, index));
        table.rows.push_back(std::move(values));
        // users, dates and sections grow in step with rows, one entry per record, and summarize
        // indexes all of them by the same row number.
        table.users.push_back(query.value(row, user).toLongLong());
        table.dates.push_back(query.value(row, date).toDateTime());
        std::array<std::optional<int>, 9> sections;
        for (int s = 0; s < 9; ++s) {
            const QVariant value = query.value(row, sectionIndexes[size_t(s)]);
            // A null value stays nullopt, so addToSummary skips that section rather than counting
            // it as zero.
            if (!value.isNull())
                sections[size_t(s)] = value.toInt();
        }
        table.sections.push_back(sections);
    }
    return table;
}

std::vector<ExportColumn> statisticsExportColumns()
{
    std::vector<ExportColumn> list{{columns::fio, QStringLiteral("ФИО")},
                                   {columns::date, QStringLiteral("Дата тестирования")}};
    for (int s = 1; s <= 9; ++s)
        list.push_back({columns::section(s - 1), QStringLiteral("s%1 (%)").arg(s)});
    return list;
}

namespace {

void addToSummary(std::array<SectionSummary, 9>& summary, std::array<double, 9>& sums, std::array<int, 9>& counted,
                  const std::array<std::optional<int>, 9>& sections)
{
    for (size_t s = 0; s < 9; ++s) {
        if (!sections[s])
            continue;
        ++summary[s].bands[size_t(bandOfStored(*sections[s]))];
        sums[s] += *sections[s];
        ++counted[s];
    }
}

void finishAverages(std::array<SectionSummary, 9>& summary, const std::array<double, 9>& sums,
                    const std::array<int, 9>& counted)
{
    for (size_t s = 0; s < 9; ++s) {
        // A section that no row has keeps average as nullopt, which the summary sheet leaves
        // blank, so there is no division by zero.
        if (counted[s] > 0)
            summary[s].average = sums[s] / counted[s];
    }
}

} // namespace

ResultSummary summarize(const ResultTable& table)
{
    ResultSummary summary;
    std::array<double, 9> sums{};
    std::array<int, 9> counted{};
    // Each user's newest row; of rows with the same date, the first listed.
    std::map<qint64, size_t> newest;
    for (size_t row = 0; row < table.sections.size(); ++row) {
        addToSummary(summary.all, sums, counted, table.sections[row]);
        // try_emplace keeps a user's first row, and a later row replaces it only with a strictly
        // later date. For two rows of user 7 dated 1 and 3 March, row 1 wins; equal dates keep the
        // earlier row.
        const auto [place, added] = newest.try_emplace(table.users[row], row);
        if (!added && table.dates[row] > table.dates[place->second])
            place->second = row;
    }
    finishAverages(summary.all, sums, counted);

    sums = {};
    counted = {};
    // std::map runs in user id order here, which has no effect on the counts or the averages.
    for (const auto& [user, row] : newest)
        addToSummary(summary.latest, sums, counted, table.sections[row]);
    finishAverages(summary.latest, sums, counted);
    summary.results = int(table.sections.size());
    summary.users = int(newest.size());
    return summary;
}

ExportError::ExportError(QString sentence, QString detail)
    : std::runtime_error((sentence + QLatin1Char('\n') + detail).toStdString()), sentence_(std::move(sentence)),
      detail_(std::move(detail))
{
}

QString cannotWriteSentence(const QString& path)
{
    return QStringLiteral("Не удалось записать файл «%1». Проверьте, что папка существует и в неё можно "
                          "записывать, что на диске есть место и файл не открыт в другой программе, "
                          "или выберите другое место.")
        .arg(path);
}

void writeExport(const ResultTable& table, ExportFormat format, const QString& path, const ExportProgress& progress)
{
    if (format == ExportFormat::Csv)
        writeCsv(table, path, progress);
    else
        writeWorkbook(table, summarize(table), path, progress);
}
