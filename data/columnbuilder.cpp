/*
 * Appends typed cells to one snapshot column and parses the fixed "yyyy-MM-dd HH:mm:ss" text into
 * the packed decimal date form. Texts are interned in a hash map keyed by their UTF-8 bytes, so
 * each distinct text is decoded to a QString once and its cells hold its index in column_.texts.
 */
#include "data/columnbuilder.h"

#include <QDate>
#include <QTime>
#include <bit>

void ColumnBuilder::addReal(double value)
{
    // The double's 8 bytes are kept unchanged in the cell; readers bit_cast them back.
    add(SnapshotColumn::Kind::Real, std::bit_cast<qint64>(value));
}

void ColumnBuilder::addOther(const QVariant& value)
{
    add(SnapshotColumn::Kind::Other, column_.others.size());
    column_.others.append(value);
}

void ColumnBuilder::finish()
{
    column_.kinds.shrink_to_fit();
    column_.cells.shrink_to_fit();
}

// last_ remembers the previous text, so a run of equal texts skips the hash lookup. A new text
// gets the next index, the size of texts before its append.
qint64 ColumnBuilder::intern(std::string_view text)
{
    if (last_ != indexes_.end() && last_->first == text) // rows of one person come together
        return last_->second;
    last_ = indexes_.find(text);
    if (last_ == indexes_.end()) {
        last_ = indexes_.emplace(std::string(text), column_.texts.size()).first;
        column_.texts.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    return last_->second;
}

namespace {
int digits(std::string_view text, size_t from, size_t count)
{
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}
} // namespace

qint64 packedDate(std::string_view text)
{
    if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':'
        && text[16] == ':') {
        const int year = digits(text, 0, 4); // -1 would be a valid year before Christ
        const int month = digits(text, 5, 2), day = digits(text, 8, 2);
        const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
        if (year >= 0 && QDate::isValid(year, month, day) && QTime::isValid(hour, minute, second))
            return SnapshotColumn::packDateTime(year, month, day, hour, minute, second);
    }
    return 0;
}
