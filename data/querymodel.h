#pragma once

#include <QAbstractTableModel>

class Query;

// Binds a query's visible rows to grids and lists: one row per record, one column per field.
// The display text of a date is the Russian form "05.03.2026 14:07:31"; Qt::EditRole gives
// the raw value.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(Query& query, QObject* parent = nullptr);

    Query& query() const { return query_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    Query& query_;
};
