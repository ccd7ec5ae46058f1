#pragma once

#include "data/statements.h"

#include <QRectF>

class QPainter;

// The chart of one result as the chart window draws it, for a page: the nine percentages as
// bars with their values over them, against the lines at 80 and 50, with the axis "Процент"
// and a legend. Drawn with lines and text only, so that it stays sharp at any size.
void paintResultChart(QPainter& painter, const QRectF& area, const SectionPercentages& percentages);
