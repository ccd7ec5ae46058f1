#pragma once

#include <QAbstractTableModel>
#include <QFrame>
#include <QFont>
#include <QTableView>
#include <vector>

class Query;
class QueryModel;

// One column of a result grid: the field it shows, its title, width, alignment and fonts.
struct GridColumn {
    QString field;
    QString title;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignCenter;
    QFont titleFont;
    QFont cellFont;
};

// The grid's view of a query: only the listed columns, in the listed order; the current
// row is marked in the row indicator.
class GridColumnsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GridColumnsModel(QueryModel& source, std::vector<GridColumn> columns, QObject* parent = nullptr);

    Query& query() const;
    const GridColumn& column(int position) const { return columns_.at(size_t(position)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int sourceColumn(int position) const;

    QueryModel& source_;
    std::vector<GridColumn> columns_;
};

// True for exactly the field names s1 … s9 (case matters).
bool isSectionField(const QString& field);
// The background of a section cell: the band of its stored value (empty reads as 0).
QColor bandColour(const QVariant& storedValue);
// The title-click sort toggle: looks only at the last three characters of the descriptor.
QString toggledSort(const QString& descriptor, const QString& field);

// A read-only grid of stored results: section cells painted in their band's colour (also in
// the selected row), a title click sorts by that column, the query's current row follows
// the selection.
class ResultGrid : public QTableView {
    Q_OBJECT
public:
    ResultGrid(QueryModel& source, std::vector<GridColumn> columns, QWidget* parent = nullptr);

    GridColumnsModel& columns() const { return *columns_; }
    Query& query() const;
    // The value of a grid column in the current row (null when there is no current row).
    QVariant currentValue(int position) const;

    // Changes the query's sort descriptor for a clicked column title.
    void sDBGrid1TitleClick(int position);

private:
    void showCurrentRow();

    GridColumnsModel* columns_;
};

// The band legend under a result grid: what s1 … s9 stand for and what the colours mean.
class BandLegend : public QFrame {
    Q_OBJECT
public:
    explicit BandLegend(QWidget* parent = nullptr);
};
