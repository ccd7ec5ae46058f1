#include "data/query.h"

#include "data/dberror.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>

namespace {

bool isNumber(const QVariant& v)
{
    const int type = v.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double;
}

// Three-way comparison of two column values: nulls first, numbers as numbers, dates as
// dates, everything else as text in Russian alphabetical order.
int compareValues(const QVariant& a, const QVariant& b, const QCollator& collator)
{
    const bool aNull = a.isNull(), bNull = b.isNull();
    if (aNull || bNull)
        return int(bNull) - int(aNull);
    if (isNumber(a) && isNumber(b)) {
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
    return collator.compare(a.toString(), b.toString());
}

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
    Snapshot fresh = connection_.fetch(sql_, params_);
    emit aboutToChangeRows();
    snapshot_ = std::move(fresh);
    open_ = true;
    sort_.clear();
    rebuild(false);
    emit opened();
}

void Query::close()
{
    emit aboutToChangeRows();
    snapshot_ = {};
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
    if (row < 0 || row >= recordCount() || column < 0 || column >= snapshot_.columns.size())
        return {};
    return snapshot_.rows.at(visible_[size_t(row)]).value(column);
}

void Query::setCurrentRow(int row)
{
    const int wanted = recordCount() == 0 ? -1 : std::clamp(row, 0, recordCount() - 1);
    if (wanted == current_)
        return;
    current_ = wanted;
    emit currentRowChanged(current_);
}

void Query::next()
{
    if (current_ >= 0)
        setCurrentRow(current_ + 1);
}

bool Query::locate(const QString& name, const QVariant& wanted)
{
    const int column = fieldIndex(name);
    if (column < 0)
        return false;
    const QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    for (int row = 0; row < recordCount(); ++row) {
        if (compareValues(value(row, column), wanted, collator) == 0 && !value(row, column).isNull()) {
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
    const int blank = descriptor.lastIndexOf(QLatin1Char(' '));
    const QString keyword = descriptor.mid(blank + 1);
    order.column = fieldIndex(descriptor.left(blank));
    if (blank <= 0 || order.column < 0 || (keyword != QLatin1String("ASC") && keyword != QLatin1String("DESC")))
        throw DbError(QStringLiteral("Неверный порядок сортировки: «%1».").arg(descriptor));
    order.descending = keyword == QLatin1String("DESC");
    return order;
}

void Query::setSort(const QString& descriptor)
{
    requireOpen("Сортировка");
    parseSort(descriptor);
    emit aboutToChangeRows();
    sort_ = descriptor;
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
    condition.column = fieldIndex(match.captured(1));
    if (condition.column < 0 && open_)
        throw DbError(QStringLiteral("Неизвестное поле в фильтре: «%1».").arg(match.captured(1)));
    condition.text = match.captured(2);
    return condition;
}

void Query::setFilter(const QString& expression)
{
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

void Query::rebuild(bool keepCurrentRecord)
{
    const int currentRecord = current_ >= 0 ? visible_[size_t(current_)] : -1;

    std::vector<int> order(size_t(snapshot_.rows.size()));
    std::iota(order.begin(), order.end(), 0);
    const Order sortOrder = parseSort(sort_);
    if (sortOrder.column >= 0) {
        QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
        collator.setNumericMode(false);
        const int col = sortOrder.column;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = compareValues(snapshot_.rows.at(a).value(col), snapshot_.rows.at(b).value(col), collator);
            return sortOrder.descending ? c > 0 : c < 0;
        });
    }
    if (filtered_) {
        const Condition condition = parseFilter(filter_);
        if (condition.column >= 0) {
            std::erase_if(order, [&](int r) {
                return !snapshot_.rows.at(r)
                            .value(condition.column)
                            .toString()
                            .contains(condition.text, Qt::CaseInsensitive);
            });
        }
    }
    visible_ = std::move(order);

    int row = visible_.empty() ? -1 : 0;
    if (keepCurrentRecord && currentRecord >= 0) {
        const auto it = std::find(visible_.begin(), visible_.end(), currentRecord);
        if (it != visible_.end())
            row = int(it - visible_.begin());
    }
    current_ = row;
    emit rowsChanged();
    emit currentRowChanged(current_);
}
