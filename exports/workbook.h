#pragma once

#include "exports/resulttable.h"

// The table as an Excel workbook: the sheet "Результаты" with the grid's columns, real
// numbers and dates, each percentage in its band's colour, the title row frozen and
// filtered; the sheet "Сводка" with the bands and averages of every section, over all rows
// and over each user's newest row. Throws ExportError.
void writeWorkbook(const ResultTable& table, const ResultSummary& summary, const QString& path,
                   const ExportProgress& progress = {});
