#pragma once

#include "exports/resulttable.h"

class QWidget;
class QueryGrid;

// "Экспорт…" of the result windows: asks where and as what (an Excel workbook or CSV) and
// writes the rows the grid shows, in its order. The file is written on a worker thread; a
// progress window shows when that takes longer than a moment, and the window keeps painting.
// Throws ExportError when the file cannot be written.
// The name filter the grid's rows were chosen by is named in the workbook.
void exportGrid(QWidget& window, const QueryGrid& grid, const QString& filter = {});
