/*
 * Builds the named parameters for the statements over users and rez, reads section percentages
 * back from a query row and makes the name filter text. Parameters are named p1, p2 and so on, to
 * match the :p1, :p2 placeholders of the statements.
 */
#include "data/statements.h"

#include "data/query.h"

namespace {
QString parameter(int number)
{
    return QStringLiteral("p%1").arg(number);
}
} // namespace

QString columns::section(int index)
{
    // Sections count from zero here and from one in the columns: index 0 gives s1, and index 8
    // gives s9.
    return QStringLiteral("s%1").arg(index + 1);
}

namespace params {

ParamMap newUser(const QString& fio, const QString& passwordHash)
{
    return {{parameter(1), fio}, {parameter(2), passwordHash}};
}

ParamMap newUserWithRole(const QString& fio, const QVariant& pass, const QVariant& role)
{
    return {{parameter(1), fio}, {parameter(2), pass}, {parameter(3), role}};
}

ParamMap user(const QVariant& id)
{
    return {{parameter(1), id}};
}

ParamMap result(const QVariant& userId, const SectionPercentages& percentages)
{
    ParamMap map{{parameter(1), userId}};
    // p1 is the user, so section s goes to parameter s+2: s1 binds p2, and s9 binds p10.
    for (size_t s = 0; s < percentages.size(); ++s)
        map.insert(parameter(int(s) + 2), percentages[s]);
    return map;
}

ParamMap datedResult(const QVariant& userId, const SectionPercentages& percentages, const QVariant& date)
{
    ParamMap map = result(userId, percentages);
    // p11 is the date, after the ten parameters that result fills.
    map.insert(parameter(11), date);
    return map;
}

ParamMap newPassword(const QVariant& id, const QString& passwordHash)
{
    return {{parameter(1), id}, {parameter(2), passwordHash}};
}

} // namespace params

SectionPercentages percentagesAt(const Query& query, int row)
{
    SectionPercentages percentages{};
    for (size_t s = 0; s < percentages.size(); ++s)
        percentages[s] = query.value(row, columns::section(int(s))).toInt();
    return percentages;
}

namespace filters {
QString nameContains(const QString& text)
{
    // The conditions, each followed by " and ", then the last " and " cut off. The data
    // layer takes the text between "('%" and "%')" literally.
    QString expression;
    if (!text.isEmpty())
        expression += QStringLiteral("[fio] like ('%") + text + QStringLiteral("%') and ");
    // Removes the trailing " and ", so "ab" gives [fio] like ('%ab%'). For empty text chop leaves
    // the string empty.
    expression.chop(5);
    return expression;
}
} // namespace filters
