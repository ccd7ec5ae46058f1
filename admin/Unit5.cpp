#include "admin/Unit5.h"

Form5::Form5(QWidget* parent) : ToolWindow(QStringLiteral("Пользователи"), 871, 550, 13, parent)
{
    setObjectName(QStringLiteral("Form5"));
}
