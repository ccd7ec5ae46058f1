/*
 * Presents a Query as a flat table for Qt views, taking rows from its record count and columns
 * from its field names. Each change of the query's rows resets the whole model between the query's
 * two signals. DisplayRole goes through displayText, while EditRole returns the stored value.
 */
#include "data/querymodel.h"

#include "data/query.h"

QueryModel::QueryModel(Query& query, QObject* parent) : QAbstractTableModel(parent), query_(query)
{
    // Each row change is a full reset, so views drop every index before the rows move.
    connect(&query_, &Query::aboutToChangeRows, this, &QueryModel::beginResetModel);
    connect(&query_, &Query::rowsChanged, this, &QueryModel::endResetModel);
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : query_.recordCount();
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(query_.fieldNames().size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QVariant value = query_.value(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(value);
    case Qt::EditRole:
        return value;
    default:
        return {};
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return query_.fieldNames().value(section);
    // Vertical headers count from one: row 0 shows 1.
    return section + 1;
}
