#pragma once

#include "data/database.h"

#include <QObject>
#include <vector>

// The text a value is shown as: dates in the Russian form "05.03.2026 14:07:31".
QString displayText(const QVariant& value);

// A statement of the data module with the behaviour the windows rely on: select queries
// hold a static snapshot with a current row, a client-side sort descriptor ("s3 DESC") and
// a client-side filter; other statements are executed with their named parameters.
// Every failure is thrown as DbError.
class Query : public QObject {
    Q_OBJECT
public:
    Query(Connection& connection, QString sql, QObject* parent = nullptr);

    const QString& sql() const { return sql_; }

    // Parameters by name ("p1"); a value is used by the next execution. The windows set
    // them through the named binders of data/statements.h.
    void setParam(const QString& name, const QVariant& value);
    void setParams(const ParamMap& values);
    void setParamText(const QString& name, const QString& text) { setParam(name, text); }
    void setParamInt(const QString& name, qint64 number) { setParam(name, QVariant::fromValue<qlonglong>(number)); }
    void setParamNull(const QString& name) { setParam(name, QVariant()); }

    // Select: fetch a snapshot and make its first row current.
    void open();
    void requery() { open(); }
    void close();
    bool isOpen() const { return open_; }

    // Non-select: run once with the current parameter values.
    void execSQL();

    // Columns of the snapshot.
    const QStringList& fieldNames() const { return snapshot_.columns; }
    int fieldIndex(const QString& name) const { return snapshot_.columns.indexOf(name); }

    // Visible rows (after the filter), in the current order.
    int recordCount() const { return int(visible_.size()); }
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& name) const { return value(row, fieldIndex(name)); }

    // The current row: -1 when there is none.
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    void next();
    // Makes the first row whose column equals value current; false (and no move) if none does.
    bool locate(const QString& name, const QVariant& value);

    // Columns of the current row: null / empty text / 0 when there is no current row.
    QVariant field(const QString& name) const { return value(current_, name); }
    QString fieldText(const QString& name) const;
    qint64 fieldInt(const QString& name) const { return field(name).toLongLong(); }

    // Client-side sort: "" (the statement's order) or a column name followed by " ASC" or " DESC".
    QString sort() const { return sort_; }
    void setSort(const QString& descriptor);

    // Client-side filter. The one expression form understood is the name condition
    // "[column] like ('%text%')": rows whose column contains the text, ignoring case,
    // the text taken literally. An empty expression lets every row through.
    QString filter() const { return filter_; }
    void setFilter(const QString& expression);
    bool filtered() const { return filtered_; }
    void setFiltered(bool on);
    // Both at once, with one change of the visible rows (a keystroke in a filter box).
    void applyFilter(const QString& expression, bool on = true);

signals:
    // A fresh snapshot was fetched (open or requery), or the query was closed.
    void opened();
    void closed();
    // The visible rows are about to change, and have changed (fetch, sort, filter).
    void aboutToChangeRows();
    void rowsChanged();
    void currentRowChanged(int row);

private:
    struct Order {
        int column = -1;
        bool descending = false;
    };
    struct Condition {
        int column = -1;
        QString text;
    };
    Order parseSort(const QString& descriptor) const;
    Condition parseFilter(const QString& expression) const;
    // Rebuilds the visible rows from the snapshot, keeping the current record where asked.
    void rebuild(bool keepCurrentRecord);
    // The records in the sort's order, computed again only when the snapshot or the sort changed.
    const std::vector<int>& ordered();
    void requireOpen(const char* what) const;

    Connection& connection_;
    QString sql_;
    ParamMap params_;
    Snapshot snapshot_;
    bool open_ = false;
    std::vector<int> visible_; // indexes of records of the snapshot
    std::vector<int> ordered_; // every record, in the sort's order
    bool orderedValid_ = false;
    int current_ = -1;
    QString sort_;
    QString filter_;
    bool filtered_ = false;
};
