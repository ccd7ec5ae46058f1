#include "kit/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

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
            result << (s.detail.isEmpty() ? s.text : s.text + QLatin1Char('\n') + s.detail);
    return result;
}

bool DialogScript::takeAnswer()
{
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
    return questionBox(parent, question)->exec() == QMessageBox::Yes;
}

std::unique_ptr<QMessageBox> questionBox(QWidget* parent, const QString& question)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, kTitle, question,
                                             QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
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
    const QString ending = QLatin1Char('.') + suffix;
    QString name;
    bool replaceAsked = false;
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::SaveFile, filter};
        name = script->fileNames_.isEmpty() ? QString() : script->fileNames_.takeFirst();
    } else {
        // Qt's dialog adds the suffix to a name without one and asks before replacing.
        QFileDialog dialog(parent, QString(), QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = dialog.selectedFiles().first();
        replaceAsked = name.endsWith(ending, Qt::CaseInsensitive);
    }
    if (name.isEmpty())
        return {};
    if (!name.endsWith(ending, Qt::CaseInsensitive))
        name += ending;
    if (!replaceAsked && QFileInfo::exists(name)) {
        if (script) {
            script->shown_ << DialogScript::Shown{DialogScript::Kind::ReplaceFile, name};
            if (!script->takeAnswer())
                return {};
        } else if (!ask(parent, QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(name))) {
            return {};
        }
    }
    return name;
}

bool print(QWidget* parent, QPrinter& printer)
{
    if (script) {
        script->shown_ << DialogScript::Shown{DialogScript::Kind::Print, printer.docName()};
        if (script->printFiles_.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(script->printFiles_.takeFirst());
        return true;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    return dialog.exec() == QDialog::Accepted;
}

} // namespace Dialogs
