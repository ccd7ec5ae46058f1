#include "results/Unit6.h"

Form6::Form6(QWidget* parent) : ToolWindow(QStringLiteral("Результаты"), 1109, 628, 11, parent)
{
    setObjectName(QStringLiteral("Form6"));
}
