#pragma once

#include "data/query.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// One column of an export: the query's column and the title the grid gives it.
struct ExportColumn {
    QString field;
    QString title;
};

// The rows of a result grid as the grid shows them, copied out of the query, so that a file
// can be written on a worker thread while the query stays the window's.
struct ResultTable {
    std::vector<ExportColumn> columns;
    // One row per visible record: the value of each column, in the columns' order.
    std::vector<std::vector<QVariant>> rows;
    // Per row: the user the result belongs to, and the result's section percentages
    // (nullopt where a section has no value), for the summary.
    std::vector<qint64> users;
    std::vector<QDateTime> dates;
    std::vector<std::array<std::optional<int>, 9>> sections;
    // The name filter the rows were chosen by, empty for none; and when they were copied.
    QString filter;
    QDateTime madeAt;
};

// The visible rows of a query over rez, in its current order, with the given columns.
ResultTable resultTableOf(const Query& query, std::vector<ExportColumn> columns, const QString& filter);

// The columns of the statistics grid: name, date and the nine sections.
std::vector<ExportColumn> statisticsExportColumns();

// Per section: how many results fall into each band (not mastered, partly, mastered) and
// the average percentage (nullopt when no result has the section).
struct SectionSummary {
    std::array<int, 3> bands{};
    std::optional<double> average;
};
struct ResultSummary {
    std::array<SectionSummary, 9> all;    // every row of the table
    std::array<SectionSummary, 9> latest; // each user's newest row only
    int results = 0;
    int users = 0;
};
ResultSummary summarize(const ResultTable& table);

// A file that could not be written: what to do in Russian, and the system's own words.
class ExportError : public std::runtime_error {
public:
    ExportError(QString sentence, QString detail);
    const QString& sentence() const { return sentence_; }
    const QString& detail() const { return detail_; }

private:
    QString sentence_;
    QString detail_;
};

// The sentence for a file that could not be written, naming it.
QString cannotWriteSentence(const QString& path);

// The file formats an export can take.
enum class ExportFormat { Workbook, Csv };

// Writes the table in the format to path, replacing a file there only once the new one is
// whole: a failure leaves no half file and the old one as it was. progress(done, total) is
// called now and then from the writing thread. Throws ExportError.
using ExportProgress = std::function<void(int done, int total)>;
void writeExport(const ResultTable& table, ExportFormat format, const QString& path,
                 const ExportProgress& progress = {});
