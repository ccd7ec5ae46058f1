/*
 * Shows a query model as a read-only grid of chosen columns. GridColumnsModel maps each grid
 * column to a source field by name, applies the column's text function, alignment and fonts, and
 * marks the query's current row with an arrow in the vertical header. QueryGrid keeps the selected
 * row and the query's current row in step both ways. Picking a row sets the query's row, and a
 * change of the query's row or a model reset selects that row again.
 */
#include "kit/querygrid.h"

#include "data/query.h"
#include "data/querymodel.h"

#include <QHeaderView>
#include <QKeyEvent>

GridColumnsModel::GridColumnsModel(QueryModel& source, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), source_(source), columns_(std::move(columns))
{
    connect(&source_, &QAbstractItemModel::modelAboutToBeReset, this, &GridColumnsModel::beginResetModel);
    connect(&source_, &QAbstractItemModel::modelReset, this, &GridColumnsModel::endResetModel);
    // Only the vertical header shows the current row, so a move repaints just the arrows. An empty
    // model emits nothing, since rowCount()-1 would be -1.
    connect(&query(), &Query::currentRowChanged, this, [this] {
        if (rowCount() > 0)
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    });
}

Query& GridColumnsModel::query() const
{
    return source_.query();
}

int GridColumnsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : source_.rowCount();
}

int GridColumnsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridColumnsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const GridColumn& column = columns_.at(size_t(index.column()));
    // The field is looked up by name on each call, so a column follows its field wherever it sits
    // in the query.
    const QModelIndex cell = source_.index(index.row(), query().fieldIndex(column.field));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // a long name cut by the column's width
        // A text function gets the raw EditRole value, so it formats the stored value rather than
        // the source's display text.
        return column.text ? column.text(cell.data(Qt::EditRole)) : cell.data(Qt::DisplayRole);
    case Qt::EditRole: // a written column gives out only what it writes
        return column.text ? column.text(cell.data(Qt::EditRole)) : cell.data(Qt::EditRole);
    case Qt::TextAlignmentRole:
        // Every cell is centred vertically; only the horizontal alignment comes from the column.
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    case Qt::FontRole:
        return column.cellFont;
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    default:
        return {};
    }
}

QVariant GridColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section == query().currentRow() ? QStringLiteral("▶") : QString();
        return {};
    }
    // Sections outside the column list give no data.
    if (section < 0 || section >= columnCount())
        return {};
    const GridColumn& column = columns_.at(size_t(section));
    switch (role) {
    case Qt::DisplayRole:
        return column.title;
    case Qt::FontRole:
        return column.titleFont;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

QueryGrid::QueryGrid(QueryModel& source, std::vector<GridColumn> columns, QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("sDBGrid1"));
    // The model is a child of the grid and is deleted with it.
    columns_ = new GridColumnsModel(source, std::move(columns), this);
    setModel(columns_);
    // Read-only, whole-row, single-row selection: the grid only chooses the query's current row.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false); // Tab leaves the grid; the arrow keys move within it
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);

    QHeaderView* titles = horizontalHeader();
    titles->setHighlightSections(false);
    // Widths are fixed to each column's width, set just below, so the user cannot drag them.
    titles->setSectionResizeMode(QHeaderView::Fixed);
    titles->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(246, 248, 250), "
        "stop:1 rgb(239, 243, 247)); border: none; border-right: 1px solid #d0d7de; border-bottom: 1px solid #d0d7de; "
        "padding: 2px; }"
        "QHeaderView::section:hover { background: #e3eefa; }"));
    for (int c = 0; c < columns_->columnCount(); ++c)
        setColumnWidth(c, columns_->column(c).width);

    QHeaderView* indicator = verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(22);
    // A narrow fixed strip that only holds the current-row arrow.
    indicator->setFixedWidth(16);
    indicator->setDefaultAlignment(Qt::AlignCenter);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        // An invalid index, such as after the selection is cleared, leaves the query's row as it
        // was.
        if (current.isValid())
            query().setCurrentRow(current.row());
    });
    // A reset clears the view's selection, so the query's current row is selected again.
    connect(columns_, &QAbstractItemModel::modelReset, this, &QueryGrid::showCurrentRow);
    connect(&query(), &Query::currentRowChanged, this, &QueryGrid::showCurrentRow);
    showCurrentRow();
}

Query& QueryGrid::query() const
{
    return columns_->query();
}

void QueryGrid::showCurrentRow()
{
    const int row = query().currentRow();
    if (row < 0) {
        clearSelection();
        return;
    }
    // Skips reselecting when the view already shows the row selected, as when the change came from
    // the grid itself.
    if (currentIndex().row() != row || !selectionModel()->isRowSelected(row, {}))
        selectRow(row);
}

void QueryGrid::keyPressEvent(QKeyEvent* event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // Ctrl+Tab and Ctrl+Shift+Tab also move the focus to the next or previous control instead of
    // reaching the table view.
    if (tab && event->modifiers().testFlag(Qt::ControlModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
        focusNextPrevChild(!back);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QVariant QueryGrid::currentValue(int position) const
{
    const int row = query().currentRow();
    if (row < 0)
        return {};
    // Read through the column's EditRole, so a column with a text function gives its written text;
    // with no current row the value is null.
    return columns_->data(columns_->index(row, position), Qt::EditRole);
}
