#include "results/Unit9.h"

Form9::Form9(QWidget* parent) : ToolWindow(QStringLiteral("Form9"), 955, 643, 11, parent)
{
    setObjectName(QStringLiteral("Form9"));
}
