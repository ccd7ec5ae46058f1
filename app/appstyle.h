#pragma once

#include <QFont>

class QApplication;

// The one look of the whole program: Fusion with a light palette and a small style sheet,
// Tahoma where the machine has it, Qt's own texts in Russian.
namespace appstyle {
void apply(QApplication& app);
// Tahoma (or the system's sans-serif) at a height in pixels.
QFont tahoma(int pixels, bool bold = false);
} // namespace appstyle
