#pragma once

#include <QFont>

class QApplication;

// The one look of the whole program: Fusion with a light palette, a style sheet for the menu,
// Tahoma where the machine has it, Qt's own texts in Russian.
namespace appstyle {
void apply(QApplication& app);
// Tahoma (or the system's sans-serif) at a height in pixels; bold text in a face with a bold
// design of its own, so that diacritics such as the breve of «й» stay visible.
QFont tahoma(int pixels, bool bold = false);
// The style sheet of the main menu.
QString menuStyleSheet();
} // namespace appstyle
