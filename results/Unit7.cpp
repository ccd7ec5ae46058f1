#include "results/Unit7.h"

Form7::Form7(QWidget* parent) : ToolWindow(QStringLiteral("Результаты"), 1107, 604, 11, parent)
{
    setObjectName(QStringLiteral("Form7"));
}
