#include "kit/documentbutton.h"

#include "kit/dialogs.h"
#include "kit/handler.h"

#include <QMenu>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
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

void writePdf(const PagedDocument& document, const QString& file)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        cannotWrite(file, out.errorString());
    {
        QPdfWriter writer(&out);
        writer.setTitle(document.title);
        writer.setCreator(QStringLiteral("Оценка компетентности педагога"));
        document.draw(writer);
    }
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
