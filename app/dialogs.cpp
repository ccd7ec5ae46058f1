/*
 * Shows the program's message boxes and save dialog, or, while a DialogScript exists, records each
 * one in that script and answers from it instead. A script registers itself in a file-level
 * pointer when constructed and clears it when destroyed, and every Dialogs function checks that
 * pointer first. Questions and replace prompts consume queued yes/no answers in order, and
 * saveFileName consumes queued file names.
 */
#include "app/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
// The script of the running test, if any.
DialogScript* script = nullptr;

const QString kTitle = QStringLiteral("Оценка компетентности педагога");
} // namespace

DialogScript::DialogScript()
{
    // The most recently constructed script is the one used; destroying any script sets the pointer
    // back to null.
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
            result << s.text;
    return result;
}

bool DialogScript::takeAnswer()
{
    // With no answer queued, the miss is counted in unanswered_ and the answer is no.
    if (answers_.isEmpty()) {
        ++unanswered_;
        return false;
    }
    return answers_.takeFirst();
}

namespace Dialogs {

bool ask(QWidget* parent, const QString& question)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::Question, question};
        return script->takeAnswer();
    }
    QMessageBox box(QMessageBox::Information, kTitle, question, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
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

void error(QWidget* parent, const QString& text)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::Error, text};
        return;
    }
    QMessageBox box(QMessageBox::Critical, kTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

QString saveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::SaveFile, filter};
        // No queued name behaves like a cancelled dialog: an empty string.
        if (script->fileNames_.isEmpty())
            return {};
        QString name = script->fileNames_.takeFirst();
        // This mirrors setDefaultSuffix below, so "report" with suffix "csv" becomes "report.csv";
        // an empty name stays empty and means cancel.
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += QLatin1Char('.') + defaultSuffix;
        // An existing file is recorded as a ReplaceFile prompt, and a no answer (or none queued)
        // cancels with an empty name.
        if (QFileInfo::exists(name)) {
            script->shown_ << DialogScript::Shown{DialogScript::Kind::ReplaceFile, name};
            if (!script->takeAnswer())
                return {};
        }
        return name;
    }
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Callers treat an empty string as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace Dialogs
