#pragma once

#include <QStringView>
#include <memory>
#include <string_view>

struct UCollator;

// Russian alphabetical order (ICU's "ru" rules: ё after е, Cyrillic before Latin). One
// collator is opened once and serves many comparisons; its comparisons do not allocate.
class RussianCollator {
public:
    // Throws DbError when ICU cannot open the rules.
    RussianCollator();
    ~RussianCollator();
    RussianCollator(const RussianCollator&) = delete;
    RussianCollator& operator=(const RussianCollator&) = delete;

    // Three-way comparisons: negative, zero or positive.
    int compare(QStringView a, QStringView b) const;
    int compareUtf8(std::string_view a, std::string_view b) const;

private:
    struct Close {
        void operator()(UCollator* collator) const;
    };
    std::unique_ptr<UCollator, Close> collator_;
};
