#include "kit/documentbutton.h"

#include "kit/dialogs.h"
#include "kit/handler.h"

#include <QBuffer>
#include <QMenu>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QThreadPool>
#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void cannotWrite(const QString& file, const QString& reason)
{
    throw std::runtime_error(QStringLiteral("Не удалось сохранить файл «%1». Проверьте, что папка существует и в неё "
                                            "можно записывать, и сохраните снова.\n%2")
                                 .arg(file, reason)
                                 .toStdString());
}

} // namespace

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
    return document.pdf.valid() ? document.pdf.get() : QByteArray();
}

} // namespace

PagedDocument preparedInBackground(PagedDocument document)
{
    // On a thread of Qt's pool: text layout starts timers, which need a QThread.
    auto promise = std::make_shared<std::promise<QByteArray>>();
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
        promise->set_value(bytes);
    });
    return document;
}

void writePdf(const PagedDocument& document, const QString& file)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        cannotWrite(file, out.errorString());
    if (const QByteArray prepared = preparedBytes(document); !prepared.isEmpty())
        out.write(prepared);
    else
        drawPdf(document, out);
    if (!out.commit())
        cannotWrite(file, out.errorString());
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
    connectGuarded(savePdf, &QAction::triggered, this, &DocumentButton::savePdfClick);
    connectGuarded(print, &QAction::triggered, this, &DocumentButton::printClick);
}

void DocumentButton::savePdfClick()
{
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
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document->title);
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (Dialogs::print(window(), printer))
        document->draw(printer);
}
