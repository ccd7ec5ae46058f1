#pragma once

#include <QPushButton>
#include <functional>
#include <future>
#include <optional>

class QAction;
class QMenu;
class QPagedPaintDevice;

// A document of one or more A4 pages that can be drawn onto a PDF file or a printer.
struct PagedDocument {
    // The title of the PDF file and of the print job.
    QString title;
    // Draws every page; throws std::runtime_error (what to do, then the system's words on
    // the next line) when the device cannot be drawn on.
    std::function<void(QPagedPaintDevice&)> draw;
    // The same pages already written as PDF on a worker thread (preparedInBackground), when
    // they are: saving then only writes these bytes.
    std::shared_future<QByteArray> pdf = {};
};

// Starts writing the document as PDF on a worker thread, so that saving it later takes no
// time of the person waiting. `draw` runs on that thread: it must use only what it owns.
PagedDocument preparedInBackground(PagedDocument document);

// Writes the document as a PDF file (the prepared bytes where there are) with the safe writer:
// the file is replaced only once the whole document is on the disk, and only a regular file
// or a new name is written. Throws safefile::Error (a std::runtime_error: the sentence, then
// the system's words on the next line).
void writePdf(const PagedDocument& document, const QString& file);

// A button whose menu saves a document as PDF ("Сохранить в PDF…") or prints it
// ("Печать…"). The document is made when a command is chosen, from what the window then shows.
class DocumentButton : public QPushButton {
    Q_OBJECT
public:
    // The maker of the document; std::nullopt when there is nothing to make (it says why).
    using Source = std::function<std::optional<PagedDocument>()>;

    DocumentButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry);

    void setSource(Source source) { source_ = std::move(source); }

    // The button's menu and its two commands.
    QMenu* menu;
    QAction* savePdf;
    QAction* print;

    void savePdfClick();
    void printClick();

private:
    Source source_;
};
