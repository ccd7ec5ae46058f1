/*
 * Query turns one statement into what the windows read: open() fetches a Snapshot through the
 * Connection, and rebuild() derives visible_, the snapshot's record indexes after sorting and
 * filtering, with current_ as a position in visible_. ordered() caches the sorted order of every
 * record until the snapshot or sort changes, and the filter is applied to a copy of that cache.
 * Each change that alters the rows emits aboutToChangeRows before the state changes and
 * rowsChanged and currentRowChanged after. Descriptors are parsed before that first signal, so a
 * bad one throws with nothing changed.
 */
#include "data/query.h"

#include "data/collation.h"
#include "data/dberror.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <bit>
#include <numeric>

namespace {

using Kind = SnapshotColumn::Kind;

// Each thread builds its own collator on first use and keeps it for later comparisons.
const RussianCollator& russian()
{
    thread_local const RussianCollator collator;
    return collator;
}

bool isNumber(const QVariant& v)
{
    const int type = v.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double;
}

// Three-way comparison of two column values: nulls first, numbers as numbers, dates as
// dates, everything else as text in Russian alphabetical order.
int compareValues(const QVariant& a, const QVariant& b)
{
    // Nulls sort first: a null against a non-null gives -1, two nulls give 0.
    const bool aNull = a.isNull(), bNull = b.isNull();
    if (aNull || bNull)
        return int(bNull) - int(aNull);
    if (isNumber(a) && isNumber(b)) {
        // One double in the pair makes both compare as doubles; two integers compare exactly as
        // qlonglong.
        if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) {
            const double x = a.toDouble(), y = b.toDouble();
            return (x > y) - (x < y);
        }
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return (x > y) - (x < y);
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return (x > y) - (x < y);
    }
    // Mixed kinds, such as a number against a date, fall through to the text comparison.
    return russian().compare(a.toString(), b.toString());
}

template <typename T>
int threeWay(T x, T y)
{
    return (x > y) - (x < y);
}

// compareValues on the cells of one column, without making values where the kinds allow:
// texts by the rank of each distinct text, computed once per sort.
class CellOrder {
public:
    // Ranks distinct texts so equal-collating texts share a rank: texts ["лес", "аист"] sort to
    // byName [1, 0] and get ranks [1, 0].
    explicit CellOrder(const SnapshotColumn& column) : column_(column)
    {
        std::vector<int> byName(size_t(column.texts.size()));
        std::iota(byName.begin(), byName.end(), 0);
        const RussianCollator& collator = russian();
        std::sort(byName.begin(), byName.end(),
                  [&](int a, int b) { return collator.compare(column.texts.at(a), column.texts.at(b)) < 0; });
        ranks_.resize(byName.size());
        int rank = 0;
        for (size_t i = 0; i < byName.size(); ++i) {
            if (i > 0 && collator.compare(column.texts.at(byName[i - 1]), column.texts.at(byName[i])) != 0)
                ++rank;
            ranks_[size_t(byName[i])] = rank;
        }
    }

    int compare(int a, int b) const
    {
        // A cell holds an integer, a date as an integer, a double's bits or, for text, an index
        // into texts.
        const Kind x = column_.kinds[size_t(a)], y = column_.kinds[size_t(b)];
        const qint64 p = column_.cells[size_t(a)], q = column_.cells[size_t(b)];
        if (x == y) {
            switch (x) {
            case Kind::Null:
                return 0;
            case Kind::Integer:
            case Kind::DateTime:
                return threeWay(p, q);
            case Kind::Real:
                return threeWay(std::bit_cast<double>(p), std::bit_cast<double>(q));
            case Kind::Text:
                return threeWay(ranks_[size_t(p)], ranks_[size_t(q)]);
            case Kind::Other:
                break;
            }
        }
        // Different kinds, or Other, make real values and use compareValues, so mixed columns
        // order as the general rule says.
        return compareValues(column_.value(a), column_.value(b));
    }

private:
    const SnapshotColumn& column_;
    std::vector<int> ranks_;
};

} // namespace

Query::Query(Connection& connection, QString sql, QObject* parent)
    : QObject(parent), connection_(connection), sql_(std::move(sql))
{
}

void Query::setParam(const QString& name, const QVariant& value)
{
    params_.insert(name, value);
}

void Query::setParams(const ParamMap& values)
{
    params_.insert(values);
}

void Query::open()
{
    // The fetch comes before any signal, so a throwing fetch leaves the old snapshot and views
    // untouched.
    Snapshot fresh = connection_.fetch(sql_, params_);
    emit aboutToChangeRows();
    snapshot_ = std::move(fresh);
    orderedValid_ = false;
    open_ = true;
    // A fresh snapshot drops the sort, while the filter is kept and applied again.
    sort_.clear();
    rebuild(false);
    emit opened();
}

void Query::close()
{
    emit aboutToChangeRows();
    snapshot_ = {};
    orderedValid_ = false;
    open_ = false;
    sort_.clear();
    rebuild(false);
    emit closed();
}

void Query::execSQL()
{
    connection_.execute(sql_, params_);
}

QVariant Query::value(int row, int column) const
{
    // Out-of-range rows or columns give a null value; row is a visible position, mapped to its
    // record through visible_.
    if (row < 0 || row >= recordCount() || column < 0 || column >= snapshot_.columns.size())
        return {};
    return snapshot_.data[size_t(column)].value(visible_[size_t(row)]);
}

void Query::setCurrentRow(int row)
{
    // With 5 rows, row 9 becomes 4 and row -3 becomes 0; an empty query always gets -1. No signal
    // when nothing moves.
    const int wanted = recordCount() == 0 ? -1 : std::clamp(row, 0, recordCount() - 1);
    if (wanted == current_)
        return;
    current_ = wanted;
    emit currentRowChanged(current_);
}

void Query::next()
{
    // At the last row the clamp keeps the same row, so next() then emits nothing.
    if (current_ >= 0)
        setCurrentRow(current_ + 1);
}

bool Query::locate(const QString& name, const QVariant& wanted)
{
    const int column = fieldIndex(name);
    if (column < 0)
        return false;
    for (int row = 0; row < recordCount(); ++row) {
        // Nulls never match, even a null wanted value, though compareValues gives 0 for two nulls.
        // Rows are searched in the visible order.
        if (compareValues(value(row, column), wanted) == 0 && !value(row, column).isNull()) {
            setCurrentRow(row);
            return true;
        }
    }
    return false;
}

QString displayText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return value.toString();
}

QString Query::fieldText(const QString& name) const
{
    return displayText(field(name));
}

void Query::requireOpen(const char* what) const
{
    if (!open_)
        throw DbError(QStringLiteral("%1: запрос не открыт.").arg(QString::fromLatin1(what)));
}

Query::Order Query::parseSort(const QString& descriptor) const
{
    Order order;
    if (descriptor.isEmpty())
        return order;
    // The last blank splits name from keyword, so "s3 DESC" gives column "s3"; a name may itself
    // hold blanks.
    const int blank = descriptor.lastIndexOf(QLatin1Char(' '));
    const QString keyword = descriptor.mid(blank + 1);
    order.column = fieldIndex(descriptor.left(blank));
    // blank <= 0 rejects a descriptor without a blank or with only a keyword.
    if (blank <= 0 || order.column < 0 || (keyword != QLatin1String("ASC") && keyword != QLatin1String("DESC")))
        throw DbError(QStringLiteral("Неверный порядок сортировки: «%1».").arg(descriptor));
    order.descending = keyword == QLatin1String("DESC");
    return order;
}

void Query::setSort(const QString& descriptor)
{
    requireOpen("Сортировка");
    // Parsed only to throw on a bad descriptor before any signal; the result is parsed again in
    // ordered().
    parseSort(descriptor);
    emit aboutToChangeRows();
    sort_ = descriptor;
    orderedValid_ = false;
    // Keeps the same record current at its new position.
    rebuild(true);
}

Query::Condition Query::parseFilter(const QString& expression) const
{
    Condition condition;
    if (expression.isEmpty())
        return condition;
    static const QRegularExpression form(QStringLiteral(R"(^\[([^\]]+)\] like \('%(.*)%'\)$)"),
                                         QRegularExpression::DotMatchesEverythingOption
                                             | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(expression);
    if (!match.hasMatch())
        throw DbError(QStringLiteral("Неверное выражение фильтра: «%1».").arg(expression));
    // The greedy capture takes everything between "('%" and "%')"; the text inside is matched
    // literally.
    condition.column = fieldIndex(match.captured(1));
    // Before open there are no columns, so an unknown name is accepted; while the column is
    // unknown the filter lets every row through.
    if (condition.column < 0 && open_)
        throw DbError(QStringLiteral("Неизвестное поле в фильтре: «%1».").arg(match.captured(1)));
    condition.text = match.captured(2);
    return condition;
}

void Query::setFilter(const QString& expression)
{
    // Validation only, done before the signal so nothing changes on a bad expression.
    parseFilter(expression);
    emit aboutToChangeRows();
    filter_ = expression;
    rebuild(false);
}

void Query::setFiltered(bool on)
{
    parseFilter(filter_);
    emit aboutToChangeRows();
    filtered_ = on;
    rebuild(false);
}

void Query::applyFilter(const QString& expression, bool on)
{
    parseFilter(expression);
    emit aboutToChangeRows();
    filter_ = expression;
    filtered_ = on;
    rebuild(false);
}

const std::vector<int>& Query::ordered()
{
    if (orderedValid_)
        return ordered_;
    ordered_.resize(size_t(snapshot_.rowCount));
    std::iota(ordered_.begin(), ordered_.end(), 0);
    const Order sortOrder = parseSort(sort_);
    if (sortOrder.column >= 0) {
        const CellOrder cells(snapshot_.data[size_t(sortOrder.column)]);
        // The stable sort keeps the statement's order among equal values, in descending order too.
        std::stable_sort(ordered_.begin(), ordered_.end(), [&](int a, int b) {
            const int c = cells.compare(a, b);
            return sortOrder.descending ? c > 0 : c < 0;
        });
    }
    orderedValid_ = true;
    return ordered_;
}

void Query::rebuild(bool keepCurrentRecord)
{
    // The current record is read before visible_ is replaced, since current_ indexes the old list.
    const int currentRecord = current_ >= 0 ? visible_[size_t(current_)] : -1;

    // A copy, because the filter erases from it and the cache must stay whole.
    std::vector<int> order = ordered();
    if (filtered_) {
        const Condition condition = parseFilter(filter_);
        if (condition.column >= 0) {
            const SnapshotColumn& column = snapshot_.data[size_t(condition.column)];
            // Each distinct text is looked at once, however many records share it.
            std::vector<char> textMatches(size_t(column.texts.size()));
            for (qsizetype i = 0; i < column.texts.size(); ++i)
                textMatches[size_t(i)] = column.texts.at(i).contains(condition.text, Qt::CaseInsensitive);
            std::erase_if(order, [&](int r) {
                if (column.kinds[size_t(r)] == Kind::Text)
                    return !textMatches[size_t(column.cells[size_t(r)])];
                // Non-text cells are shown as text and searched the same way.
                return !column.value(r).toString().contains(condition.text, Qt::CaseInsensitive);
            });
        }
    }
    visible_ = std::move(order);

    // Without a kept record the first visible row becomes current, or -1 when none is left.
    int row = visible_.empty() ? -1 : 0;
    if (keepCurrentRecord && currentRecord >= 0) {
        const auto it = std::find(visible_.begin(), visible_.end(), currentRecord);
        if (it != visible_.end())
            row = int(it - visible_.begin());
    }
    current_ = row;
    // Both signals are emitted on every rebuild, even when the current row stays the same.
    emit rowsChanged();
    emit currentRowChanged(current_);
}
