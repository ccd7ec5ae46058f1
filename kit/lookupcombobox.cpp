/*
 * Fills a combo box from a query model and picks entries as the user types the start of a name. A
 * thin list model exposes one column's text for display and another column's value under
 * Qt::UserRole. The list model follows the source's resets, so the entries change whenever the
 * query is reloaded.
 */
#include "kit/lookupcombobox.h"

#include "data/query.h"
#include "data/querymodel.h"

#include <QElapsedTimer>
#include <QKeyEvent>

LookupListModel::LookupListModel(QueryModel& source, const QString& keyField, const QString& listField, QObject* parent)
    : QAbstractListModel(parent), source_(source), keyField_(keyField), listField_(listField)
{
    connect(&source_, &QAbstractItemModel::modelAboutToBeReset, this, &LookupListModel::beginResetModel);
    connect(&source_, &QAbstractItemModel::modelReset, this, &LookupListModel::endResetModel);
}

int LookupListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : source_.rowCount();
}

QVariant LookupListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Query& query = source_.query();
    switch (role) {
    case Qt::DisplayRole:
        return source_.index(index.row(), query.fieldIndex(listField_)).data(Qt::DisplayRole);
    case Qt::UserRole:
        // EditRole gives the raw key value, not its display text.
        return source_.index(index.row(), query.fieldIndex(keyField_)).data(Qt::EditRole);
    default:
        return {};
    }
}

LookupComboBox::LookupComboBox(QWidget* parent) : QComboBox(parent)
{
    // The timer starts at the first key press; only differences between calls are used.
    clock = [timer = std::make_shared<QElapsedTimer>()] {
        if (!timer->isValid())
            timer->start();
        return timer->elapsed();
    };
}

void LookupComboBox::bind(QueryModel& source, const QString& keyField, const QString& listField)
{
    setModel(new LookupListModel(source, keyField, listField, this));
    // An index of -1 shows no entry until the user picks one.
    setCurrentIndex(-1);
}

void LookupComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Escape) {
        typed_.clear();
        event->accept();
        return;
    }
    const QString text = event->text();
    // Non-printing keys, and keys held with Ctrl or Alt, keep the combo box's own handling, such
    // as the arrow keys.
    if (text.isEmpty() || !text.at(0).isPrint()
        || event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier)) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const qint64 now = clock();
    // Example: "и" then "в" within 2000 ms searches for "ив"; after a longer pause, "в" starts a
    // new search.
    if (!lastKey_ || now - *lastKey_ > kPauseMs)
        typed_.clear();
    lastKey_ = now;
    typed_ += text;
    // The first entry in list order that starts with the typed text is picked; with no match, the
    // current entry stays.
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(typed_, Qt::CaseInsensitive)) {
            setCurrentIndex(i);
            break;
        }
    }
    event->accept();
}
