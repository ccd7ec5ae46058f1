/*
 * Exports the grid's rows to a file without blocking the window: exportGrid asks for a path and
 * format, copies the grid's columns and filtered rows into a ResultTable, and starts writeExport
 * on a worker through std::async. The worker reports progress into two atomics.
 * waitShowingProgress reads them from a nested event loop every 25 ms and updates a window-modal
 * progress dialog. When the future is ready the loop ends, and get() rethrows any exception from
 * the worker in the caller's thread.
 */
#include "results/gridexport.h"

#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/querygrid.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <future>

namespace {

constexpr int kShowProgressAfterMs = 400;
constexpr int kPollMs = 25;

// Waits for the writing in an event loop of its own, keeping the progress window current.
void waitShowingProgress(QWidget& window, std::future<void>& writing, const std::atomic<int>& done,
                         const std::atomic<int>& total)
{
    QProgressDialog progress(QStringLiteral("Выгрузка результатов…"), QString(), 0, 1, &window);
    progress.setWindowTitle(QStringLiteral("Экспорт"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kShowProgressAfterMs);
    progress.setAutoClose(false);
    progress.setValue(0);
    QEventLoop loop;
    QTimer poll;
    // This runs only inside the loop below. An empty table makes total 0, so the maximum is kept
    // at least 1. wait_for with zero seconds checks the future without blocking.
    connectGuarded(&poll, &QTimer::timeout, &window, [&] {
        progress.setMaximum(std::max(1, total.load()));
        progress.setValue(done.load());
        if (writing.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            loop.quit();
    });
    poll.start(kPollMs);
    loop.exec();
}

} // namespace

void exportGrid(QWidget& window, const QueryGrid& grid, const QString& filter)
{
    const Dialogs::SavePlace place =
        Dialogs::saveFileAs(&window, {{QStringLiteral("Книга Excel (*.xlsx)"), QStringLiteral("xlsx")},
                                      {QStringLiteral("CSV (*.csv)"), QStringLiteral("csv")}});
    if (place.path.isEmpty())
        return;
    // place.type indexes the filter list above: 0 is the workbook entry, anything else is CSV.
    const ExportFormat format = place.type == 0 ? ExportFormat::Workbook : ExportFormat::Csv;
    // A copy of the rows: the query stays the window's while the worker writes.
    std::vector<ExportColumn> columns;
    for (int c = 0; c < grid.columns().columnCount(); ++c)
        columns.push_back({grid.columns().column(c).field, grid.columns().column(c).title});
    const ResultTable table = resultTableOf(grid.query(), std::move(columns), filter);
    std::atomic<int> done = 0;
    std::atomic<int> total = int(table.rows.size());
    // The worker captures these locals by reference. They outlive it because waitShowingProgress
    // returns only once the future is ready. The callback stores progress from the worker thread
    // into the atomics.
    std::future<void> writing = std::async(std::launch::async, [&] {
        writeExport(table, format, place.path, [&](int rows, int all) {
            done = rows;
            total = all;
        });
    });
    waitShowingProgress(window, writing, done, total);
    writing.get(); // the worker's ExportError, if any, reaches the handler here
}
