#pragma once

#include "data/database.h"

#include <string>
#include <string_view>
#include <unordered_map>

// Fills one column of a snapshot, row by row, for every engine alike; each distinct text is
// decoded and kept once.
class ColumnBuilder {
public:
    explicit ColumnBuilder(SnapshotColumn& column) : column_(column) {}

    void addNull() { add(SnapshotColumn::Kind::Null, 0); }
    void addInteger(qint64 value) { add(SnapshotColumn::Kind::Integer, value); }
    void addReal(double value);
    void addDateTime(qint64 packed) { add(SnapshotColumn::Kind::DateTime, packed); }
    void addText(std::string_view utf8) { add(SnapshotColumn::Kind::Text, intern(utf8)); }
    void addOther(const QVariant& value);
    void finish();

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using Index = std::unordered_map<std::string, qint64, TextHash, std::equal_to<>>;

    void add(SnapshotColumn::Kind kind, qint64 cell)
    {
        column_.kinds.push_back(kind);
        column_.cells.push_back(cell);
    }
    qint64 intern(std::string_view text);

    SnapshotColumn& column_;
    Index indexes_;
    Index::const_iterator last_ = indexes_.end();
};

// A local date-time written "yyyy-MM-dd HH:mm:ss", packed (SnapshotColumn::packDateTime);
// 0 when the text is not a valid date in that form.
qint64 packedDate(std::string_view text);
