/*
 * Routes every message box, save dialog and print dialog of the program through one place. While a
 * DialogScript lives, the file-level pointer to it makes each call record what it would show and
 * use a queued answer, file name or PDF file instead of opening a window. Without a script, Qt's
 * QMessageBox, QFileDialog and QPrintDialog are shown modally. Constructing a script replaces the
 * pointer, and destroying any script clears it.
 */
#include "kit/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

namespace {
// The script of the running test, if any.
DialogScript* script = nullptr;

// The window title of every message box shown here.
const QString kTitle = QStringLiteral("Оценка компетентности педагога");
} // namespace

DialogScript::DialogScript()
{
    script = this;
}

DialogScript::~DialogScript()
{
    script = nullptr;
}

QStringList DialogScript::texts(Kind kind) const
{
    QStringList result;
    for (const Shown& s : shown_)
        if (s.kind == kind)
            result << (s.detail.isEmpty() ? s.text : s.text + QLatin1Char('\n') + s.detail);
    return result;
}

bool DialogScript::takeAnswer(bool unanswered)
{
    // With the queue empty, the question is counted in unanswered_ and gets the caller's default:
    // No for ask(), Yes for askToKeep().
    if (answers_.isEmpty()) {
        ++unanswered_;
        return unanswered;
    }
    // Answers are used first in, first out, in the order the test queued them.
    return answers_.takeFirst();
}

namespace Dialogs {

bool ask(QWidget* parent, const QString& question)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::Question, question};
        return script->takeAnswer();
    }
    // The unique_ptr deletes the box once exec() returns.
    return questionBox(parent, question)->exec() == QMessageBox::Yes;
}

namespace {
// A Yes/No question whose Enter and Escape give the answer that loses nothing.
std::unique_ptr<QMessageBox> yesNoBox(QWidget* parent, const QString& question, QMessageBox::StandardButton safe)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, kTitle, question,
                                             QMessageBox::Yes | QMessageBox::No, parent);
    // The default and escape buttons are the same, so Enter, Escape and closing the box all give
    // the safe answer.
    box->setDefaultButton(safe);
    box->setEscapeButton(safe);
    return box;
}
} // namespace

std::unique_ptr<QMessageBox> questionBox(QWidget* parent, const QString& question)
{
    return yesNoBox(parent, question, QMessageBox::No);
}

bool askToKeep(QWidget* parent, const QString& question)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::Question, question};
        return script->takeAnswer(true);
    }
    // Anything but an explicit No counts as keeping, which matches the Yes default.
    return keepQuestionBox(parent, question)->exec() != QMessageBox::No;
}

std::unique_ptr<QMessageBox> keepQuestionBox(QWidget* parent, const QString& question)
{
    return yesNoBox(parent, question, QMessageBox::Yes);
}

void notify(QWidget* parent, const QString& text)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::Notice, text};
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

void error(QWidget* parent, const QString& text, const QString& detail)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::Error, text, detail};
        return;
    }
    QMessageBox box(QMessageBox::Critical, kTitle, text, QMessageBox::Ok, parent);
    box.setInformativeText(detail);
    box.exec();
}

QString saveFileName(QWidget* parent, const QString& filter, const QString& suffix)
{
    // Only one type is offered, so only the path matters and the type index is dropped.
    return saveFileAs(parent, {FileType{filter, suffix}}).path;
}

namespace {
QString endingOf(const FileType& type)
{
    // Suffixes are stored without their dot: "pdf" gives ".pdf".
    return QLatin1Char('.') + type.suffix;
}

// The type whose suffix the name ends in, or -1.
int typeByName(const QList<FileType>& types, const QString& name)
{
    for (int i = 0; i < types.size(); ++i) {
        // The match ignores case, so "Report.PDF" matches the suffix "pdf".
        if (name.endsWith(endingOf(types[i]), Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

QStringList filtersOf(const QList<FileType>& types)
{
    QStringList filters;
    for (const FileType& type : types)
        filters << type.filter;
    return filters;
}
} // namespace

SavePlace saveFileAs(QWidget* parent, const QList<FileType>& types)
{
    SavePlace place;
    // The index of the filter chosen in the dialog; a script always keeps the first type.
    int chosen = 0;
    // Set when Qt's dialog has already checked the exact name for replacing, so the question is
    // not repeated below.
    bool replaceAsked = false;
    if (script) {
        // Records every filter joined by ";;", the separator of Qt's name-filter strings.
        script->shown_ << DialogScript::Shown{DialogScript::Kind::SaveFile, filtersOf(types).join(QLatin1String(";;"))};
        place.path = script->fileNames_.isEmpty() ? QString() : script->fileNames_.takeFirst();
    } else {
        // Qt's dialog adds the chosen type's suffix to a name without one and asks before
        // replacing.
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filtersOf(types));
        dialog.setDefaultSuffix(types.value(0).suffix);
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
            // Keeps the default suffix in step with the selected filter. An unknown filter gives
            // index -1, and types.value(-1) then gives an empty suffix.
            dialog.setDefaultSuffix(types.value(int(filtersOf(types).indexOf(filter))).suffix);
        });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            place.path = dialog.selectedFiles().first();
            // indexOf gives -1 for a filter not in the list; std::max turns that into the first
            // type.
            chosen = std::max(0, int(filtersOf(types).indexOf(dialog.selectedNameFilter())));
            replaceAsked = typeByName(types, place.path) >= 0;
        }
    }
    if (place.path.isEmpty())
        return {};
    // Example with pdf and jpg offered: "plan.jpg" gives type 1 even if PDF was chosen, and "plan"
    // with the second filter chosen becomes "plan.jpg" with type 1.
    place.type = typeByName(types, place.path);
    if (place.type < 0) {
        place.type = chosen;
        place.path += endingOf(types[chosen]);
    }
    // Asked here for a script's name, or for a name that just got its suffix, because no dialog
    // has checked that name. No returns an empty place.
    if (!replaceAsked && QFileInfo::exists(place.path)) {
        if (script) {
            script->shown_ << DialogScript::Shown{DialogScript::Kind::ReplaceFile, place.path};
            if (!script->takeAnswer())
                return {};
        } else if (!ask(parent, QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(place.path))) {
            return {};
        }
    }
    return place;
}

bool print(QWidget* parent, QPrinter& printer)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::Print, printer.docName()};
        if (script->printFiles_.isEmpty())
            return false;
        // In a script the job goes to the queued PDF file, so draw() really runs without a
        // printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(script->printFiles_.takeFirst());
        return true;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    // On acceptance the dialog has written the chosen settings into the printer.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace Dialogs
