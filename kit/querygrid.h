#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QTableView>
#include <functional>
#include <vector>

class Query;
class QueryModel;

// One column of a grid over a query: the field it shows, its title, width, alignment and
// fonts, and optionally how a value is written (by default as the data layer shows it); the
// grid then gives out nothing of that column but the written text, in no role.
struct GridColumn {
    QString field;
    QString title;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignCenter;
    QFont titleFont;
    QFont cellFont;
    std::function<QString(const QVariant&)> text = {};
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
    QueryModel& source_;
    std::vector<GridColumn> columns_;
};

// A read-only grid over a query's rows: title row, row indicator, whole-row selection; the
// query's current row follows the selection (mouse and keyboard) and a new snapshot shows
// its current row.
class QueryGrid : public QTableView {
    Q_OBJECT
public:
    QueryGrid(QueryModel& source, std::vector<GridColumn> columns, QWidget* parent = nullptr);

    GridColumnsModel& columns() const { return *columns_; }
    Query& query() const;
    // The value of a grid column in the current row (null when there is no current row).
    QVariant currentValue(int position) const;

protected:
    // Ctrl+Tab leaves the grid as Tab does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCurrentRow();

    GridColumnsModel* columns_;
};
