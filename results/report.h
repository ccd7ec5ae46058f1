#pragma once

#include "data/storedresults.h"
#include "kit/documentbutton.h"
#include "model/scoring.h"

#include <optional>

class QPagedPaintDevice;

// The teacher's report of one stored result: name and date, the nine sections with their
// verdicts and band colours, the block totals, the chart, the change since the teacher's
// previous result, and, where the file kept the statements ticked, the points, the
// directions of professional development and the strong sides.
struct ResultReport {
    StoredResult result;
    // The statements ticked for the result, where the file kept them (and they give its
    // stored percentages).
    std::optional<Ticks> ticks;
    // The same teacher's result before it, if any.
    std::optional<StoredResult> previous;
};

// Gathers the report of a result from the file.
ResultReport loadReport(Connection& connection, const StoredResult& result);
// The report of the user's newest result (the one the result window shows).
ResultReport loadNewestReport(Connection& connection, const QVariant& userId, const QString& fio);

// The report as HTML, with kChartMark where the chart goes (what the pages show).
QString reportHtml(const ResultReport& report);
// Draws the report on A4 pages of a PDF writer or a printer, on as few pages as it fits.
void drawReport(const ResultReport& report, QPagedPaintDevice& device);
// The report as a document for the "Отчёт…" button.
PagedDocument reportDocument(ResultReport report);
