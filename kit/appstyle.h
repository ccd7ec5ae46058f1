#pragma once

#include <QFont>

class QApplication;

// The one look of the whole program: Fusion with a light palette, a style sheet for the menu,
// Tahoma where the machine has it, Qt's own texts in Russian.
namespace appstyle {
void apply(QApplication& app);
// Tahoma (or the system's sans-serif) at a height in pixels.
QFont tahoma(int pixels, bool bold = false);
// The style sheet of the main menu.
QString menuStyleSheet();
} // namespace appstyle
