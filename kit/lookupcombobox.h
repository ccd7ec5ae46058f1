#pragma once

#include <QAbstractListModel>
#include <QComboBox>
#include <functional>
#include <optional>

class QueryModel;

// The rows of a query as a list of one column's texts, each keyed by another column's value
// (Qt::UserRole). Nothing else of a row is exposed: not to the list, not to accessibility
// clients reading it.
class LookupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    LookupListModel(QueryModel& source, const QString& keyField, const QString& listField, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QueryModel& source_;
    QString keyField_;
    QString listField_;
};

// A drop-down list of names bound to a query: a key column and a list column. Typing the
// first letters of a name, in any case, picks it. A pause of more than two seconds starts a
// new word; Backspace or Escape empties it.
class LookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit LookupComboBox(QWidget* parent = nullptr);

    // Lists the query's rows by listField, keyed by keyField; no entry is shown at first.
    void bind(QueryModel& source, const QString& keyField, const QString& listField);
    // The key of an entry (null for none).
    QVariant keyAt(int index) const { return itemData(index, Qt::UserRole); }

    const QString& typed() const { return typed_; }
    // Milliseconds on a monotonic clock; a test may replace it.
    std::function<qint64()> clock;

    static constexpr qint64 kPauseMs = 2000;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString typed_;
    std::optional<qint64> lastKey_;
};
