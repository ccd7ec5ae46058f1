/*
 * Wraps one ICU collator for the Russian locale and compares either UTF-16 Qt strings or raw UTF-8
 * bytes with it. The UTF-8 form lets SQLite's name collation use the same rules. Both comparisons
 * return 0 for identical text without asking ICU.
 */
#include "data/collation.h"

#include "data/dberror.h"

#include <cstring>
#include <unicode/ucol.h>

void RussianCollator::Close::operator()(UCollator* collator) const
{
    ucol_close(collator);
}

RussianCollator::RussianCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(ucol_open("ru_RU", &status));
    if (U_FAILURE(status) || !collator_)
        throw DbError(QStringLiteral("Не удалось открыть правила русского алфавита (ICU: %1).")
                          .arg(QString::fromLatin1(u_errorName(status))));
}

RussianCollator::~RussianCollator() = default;

int RussianCollator::compare(QStringView a, QStringView b) const
{
    // memcmp over the raw QChar buffers is only meaningful at equal lengths, which the size test
    // checks first.
    if (a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(QChar)) == 0)
        return 0;
    // Both types are 16-bit code units, so the Qt buffer is handed to ICU without conversion.
    static_assert(sizeof(UChar) == sizeof(QChar));
    return ucol_strcoll(collator_.get(), reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                        reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()));
}

int RussianCollator::compareUtf8(std::string_view a, std::string_view b) const
{
    if (a == b)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const int result =
        ucol_strcollUTF8(collator_.get(), a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
    // Invalid UTF-8 cannot be ordered by the rules; the bytes still give a total order.
    if (U_FAILURE(status))
        return a < b ? -1 : 1;
    return result;
}
