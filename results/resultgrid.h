#pragma once

#include "kit/querygrid.h"
#include "model/scoring.h"

#include <QFrame>

// True for exactly the field names s1 … s9 (case matters).
bool isSectionField(const QString& field);
// The background of a section cell: the band of its stored value (empty reads as 0).
QColor bandColour(const QVariant& storedValue);
// The colour of a band, as the grids paint it.
QColor bandColour(ScoreBand band);
// The title-click sort toggle: looks only at the last three characters of the descriptor.
QString toggledSort(const QString& descriptor, const QString& field);

// A grid of stored results: section cells painted in their band's colour (also in the
// selected row), and a title click sorts by that column.
class ResultGrid : public QueryGrid {
    Q_OBJECT
public:
    ResultGrid(QueryModel& source, std::vector<GridColumn> columns, QWidget* parent = nullptr);

    // Changes the query's sort descriptor for a clicked column title.
    void sDBGrid1TitleClick(int position);
};

// The band legend under a result grid: what s1 … s9 stand for and what the colours mean.
class BandLegend : public QFrame {
    Q_OBJECT
public:
    explicit BandLegend(QWidget* parent = nullptr);
};
