#include "results/Unit8.h"

Form8::Form8(QWidget* parent) : ToolWindow(QStringLiteral("График"), 1030, 627, 11, parent)
{
    setObjectName(QStringLiteral("Form8"));
}
