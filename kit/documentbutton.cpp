/*
 * Turns a PagedDocument into PDF bytes or a print job, and gives a push button a menu for both.
 * preparedInBackground starts drawing the pages into memory on Qt's thread pool and keeps the
 * result as a shared future. writePdf later waits for those bytes, or draws the pages afresh when
 * there are none, and hands the bytes to the safe-file writer. DocumentButton asks its source for
 * a document only when a menu command is chosen.
 */
#include "kit/documentbutton.h"

#include "data/safefile.h"
#include "kit/dialogs.h"
#include "kit/handler.h"

#include <QBuffer>
#include <QMenu>
#include <QPdfWriter>
#include <QPrinter>
#include <QThreadPool>
#include <memory>

namespace {

void drawPdf(const PagedDocument& document, QIODevice& out)
{
    QPdfWriter writer(&out);
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("Оценка компетентности педагога"));
    document.draw(writer);
}

// The bytes written beforehand; empty when there are none or writing them failed.
QByteArray preparedBytes(const PagedDocument& document)
{
    // get() blocks until the worker has set the value. A document that was never prepared has no
    // valid future and gives empty bytes.
    return document.pdf.valid() ? document.pdf.get() : QByteArray();
}

} // namespace

PagedDocument preparedInBackground(PagedDocument document)
{
    // On a thread of Qt's pool: text layout starts timers, which need a QThread.
    auto promise = std::make_shared<std::promise<QByteArray>>();
    // Set on the copy before the task captures it, so the returned document and the task share one
    // future.
    document.pdf = promise->get_future().share();
    QThreadPool::globalInstance()->start([promise, document] {
        QByteArray bytes;
        try {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            drawPdf(document, buffer);
            bytes = buffer.data();
        } catch (...) {
            bytes.clear(); // saving draws the pages itself then, and reports what fails
        }
        // The value is set after success and failure alike, so a waiting get() does not block
        // forever.
        promise->set_value(bytes);
    });
    return document;
}

void writePdf(const PagedDocument& document, const QString& file)
{
    safefile::SafeFile out(file);
    if (const QByteArray prepared = preparedBytes(document); !prepared.isEmpty())
        out.write(prepared);
    else
        drawPdf(document, out);
    // Reached only after the whole document is written; an exception while drawing skips it, so
    // the target is not replaced.
    out.commit();
}

DocumentButton::DocumentButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
    : QPushButton(text, parent)
{
    setObjectName(name);
    setGeometry(geometry);
    menu = new QMenu(this);
    savePdf = menu->addAction(QStringLiteral("Сохранить в PDF…"));
    print = menu->addAction(QStringLiteral("Печать…"));
    setMenu(menu);
    // Guarded, so a failure while writing or drawing is shown as an error over the window.
    connectGuarded(savePdf, &QAction::triggered, this, &DocumentButton::savePdfClick);
    connectGuarded(print, &QAction::triggered, this, &DocumentButton::printClick);
}

void DocumentButton::savePdfClick()
{
    // A missing source, or a source that returns nullopt, ends the command quietly.
    const std::optional<PagedDocument> document = source_ ? source_() : std::nullopt;
    if (!document)
        return;
    const QString file = Dialogs::saveFileName(window(), QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
    if (!file.isEmpty())
        writePdf(*document, file);
}

void DocumentButton::printClick()
{
    const std::optional<PagedDocument> document = source_ ? source_() : std::nullopt;
    if (!document)
        return;
    // High resolution and A4 are set before the dialog opens, so it starts from them.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document->title);
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (Dialogs::print(window(), printer))
        document->draw(printer);
}
