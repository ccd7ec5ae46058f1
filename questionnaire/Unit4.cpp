#include "questionnaire/Unit4.h"

#include "app/program.h"

#include <QCloseEvent>

Form4::Form4(QWidget* parent) : ToolWindow(QStringLiteral("Результат"), 1028, 477, 16, parent)
{
    setObjectName(QStringLiteral("Form4"));
}

void Form4::FormCloseQuery()
{
    refs::EndProgram();
}

void Form4::closeEvent(QCloseEvent* event)
{
    FormCloseQuery();
    event->accept();
    ToolWindow::closeEvent(event);
}
