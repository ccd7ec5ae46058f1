#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
// The script of the running test, if any.
DialogScript* script = nullptr;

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
            result << s.text;
    return result;
}

namespace Dialogs {

bool ask(QWidget* parent, const QString& question)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::Question, question};
        if (script->answers_.isEmpty()) {
            ++script->unanswered_;
            return false;
        }
        return script->answers_.takeFirst();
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

QString saveFileName(QWidget* parent, const QString& filter)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::SaveFile, filter};
        return script->fileNames_.isEmpty() ? QString() : script->fileNames_.takeFirst();
    }
    return QFileDialog::getSaveFileName(parent, QString(), QString(), filter);
}

} // namespace Dialogs
