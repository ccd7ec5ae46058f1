#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QMessageBox;
class QPrinter;
class QWidget;

// Every message box and file dialog of the program goes through here, so that a test can
// answer them in advance (DialogScript) and never waits for a person.
namespace Dialogs {
// A question with an information icon and the buttons Yes and No; true for Yes. Every
// question of the program is one whose Yes loses work or data (leaving, deleting, replacing),
// so No is the default: Enter answers No.
bool ask(QWidget* parent, const QString& question);
// The message box ask() shows, not yet shown.
std::unique_ptr<QMessageBox> questionBox(QWidget* parent, const QString& question);
// A question whose No loses work (going on with what was kept): Yes is the default, and
// Enter, Escape or closing the box answer Yes, so that nothing is lost by a reflex.
bool askToKeep(QWidget* parent, const QString& question);
// The message box askToKeep() shows, not yet shown.
std::unique_ptr<QMessageBox> keepQuestionBox(QWidget* parent, const QString& question);
// A notice with an OK button.
void notify(QWidget* parent, const QString& text);
// An error with an OK button, showing the text of the layer that failed; a detail (the
// engine's own words) goes beneath it.
void error(QWidget* parent, const QString& text, const QString& detail = {});
// A save-file dialog; filter in Qt's form ("JPEG Image File (*.jpg)"). The name returned
// always ends in "." + suffix (added where the typed name lacks it), and replacing an
// existing file is asked first. Empty when cancelled.
QString saveFileName(QWidget* parent, const QString& filter, const QString& suffix);

// A file type a save dialog offers: its filter in Qt's form and its suffix.
struct FileType {
    QString filter;
    QString suffix;
};
// Where to save, and in which of the offered types (-1 and an empty path when cancelled).
struct SavePlace {
    QString path;
    int type = -1;
};
// A save-file dialog offering several types. The type is the one whose suffix the name
// ends in, else the one chosen in the dialog (the first in a script), whose suffix is then
// added; replacing an existing file is asked first, as in saveFileName().
SavePlace saveFileAs(QWidget* parent, const QList<FileType>& types);
// Qt's print dialog for the printer (in Russian, as Qt's texts are); true when the user
// chose to print, the printer then set up as chosen.
bool print(QWidget* parent, QPrinter& printer);
} // namespace Dialogs

// Answers the dialogs of a test: while an object of this class lives, no dialog is shown;
// questions take the queued answers (when none is queued, their default: No, and Yes for
// askToKeep), file dialogs the queued names (cancel when none is queued): the suffix is added
// to a name without it, and a name that exists asks the replace question (a queued answer; No
// cancels); print dialogs print into the queued PDF files (cancel when none is queued).
// Everything shown is recorded.
class DialogScript {
public:
    enum class Kind { Question, Notice, Error, SaveFile, ReplaceFile, Print };
    struct Shown {
        Kind kind;
        QString text;
        QString detail = {};
    };

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void answerNext(bool yes) { answers_ << yes; }
    void fileNameNext(const QString& name) { fileNames_ << name; }
    // The next print dialog prints into this PDF file, as a printer would print.
    void printIntoNext(const QString& pdfFile) { printFiles_ << pdfFile; }

    const QList<Shown>& shown() const { return shown_; }
    // Each text with its detail, if any, on the next line.
    QStringList texts(Kind kind) const;
    // Questions asked without a queued answer: a test that sees any has missed a dialog.
    int unanswered() const { return unanswered_; }

private:
    friend bool Dialogs::ask(QWidget*, const QString&);
    friend bool Dialogs::askToKeep(QWidget*, const QString&);
    friend void Dialogs::notify(QWidget*, const QString&);
    friend void Dialogs::error(QWidget*, const QString&, const QString&);
    friend Dialogs::SavePlace Dialogs::saveFileAs(QWidget*, const QList<Dialogs::FileType>&);
    friend bool Dialogs::print(QWidget*, QPrinter&);
    // The queued answer, else `unanswered` (the question's default).
    bool takeAnswer(bool unanswered = false);

    QList<bool> answers_;
    QStringList fileNames_;
    QStringList printFiles_;
    QList<Shown> shown_;
    int unanswered_ = 0;
};
