#pragma once

#include "exports/resulttable.h"

// One field by the CSV rules: quoted when it holds the separator, a quote or a line break,
// its quotes doubled; one that a spreadsheet would run as a formula (beginning with "=",
// "+", "-", "@", a tab or a CR) quoted with an apostrophe before it.
QString csvField(const QString& text);

// The table as CSV for a Russian spreadsheet: UTF-8 with a byte order mark, ";" between
// fields, lines ended by CR LF, dates as "05.03.2026 14:07:31". Throws ExportError.
void writeCsv(const ResultTable& table, const QString& path, const ExportProgress& progress = {});
