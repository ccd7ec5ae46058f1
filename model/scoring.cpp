/*
 * Scores the tick flags of each section and places the result in a band with its verdict. It also
 * converts points to the whole-number percentage that is stored, and adds the sections up per
 * block. Bands come from exact integer comparisons while stored percentages are rounded, so the
 * two may disagree near a boundary.
 */
#include "model/scoring.h"

SectionTotals sectionTotals(const QuestionnaireCatalogue& catalogue, const Ticks& ticks)
{
    SectionTotals totals;
    const std::vector<const Section*> sections = catalogue.sections();
    for (size_t s = 0; s < sections.size() && s < totals.points.size(); ++s) {
        // Flags beyond the vector's end count as unticked; surplus flags are ignored.
        const std::vector<bool>& ticked = ticks.bySection[s];
        size_t ordinal = 0;
        for (const CompetenceItem& item : sections[s]->items)
            for (const AnswerOption& option : item.options) {
                if (ordinal < ticked.size() && ticked[ordinal])
                    totals.points[s] += option.score;
                ++ordinal;
            }
    }
    return totals;
}

// Whole-number arithmetic: p < 50 is points*100 < maximum*50, p >= 80 is points*100 >= maximum*80.
ScoreBand bandOf(int points, int maximum)
{
    // 59 of 119 is below half here (5900 < 5950), although it stores as 50.
    if (points * 100 < maximum * 50)
        return ScoreBand::NotMastered;
    if (points * 100 >= maximum * 80)
        return ScoreBand::Mastered;
    return ScoreBand::PartlyMastered;
}

ScoreBand bandOfStored(int percentage)
{
    // Treats the stored value as points out of 100.
    return bandOf(percentage, 100);
}

QString verdict(ScoreBand band)
{
    switch (band) {
    case ScoreBand::NotMastered:
        return QStringLiteral("Не владеете компетенцией, требуется повышение квалификации");
    case ScoreBand::PartlyMastered:
        return QStringLiteral("Частично владеете компетенцией, требуется повышение квалификации по узким вопросам");
    case ScoreBand::Mastered:
        return QStringLiteral("Владеете компетенцией, не требуется повышение квалификации");
    }
    return {};
}

int storedPercentage(int points, int maximum)
{
    const int scaled = points * 100;
    const int quotient = scaled / maximum;
    const int twiceRemainder = 2 * (scaled % maximum);
    // For 3 of 8, 300/8 is 37 and twice the remainder is 8, an exact half, so the odd 37 becomes
    // 38; 1 of 8 stays at 12.
    if (twiceRemainder > maximum || (twiceRemainder == maximum && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

std::array<int, 9> storedPercentages(const QuestionnaireCatalogue& catalogue, const SectionTotals& totals)
{
    std::array<int, 9> percentages{};
    const std::vector<const Section*> sections = catalogue.sections();
    for (size_t s = 0; s < sections.size() && s < percentages.size(); ++s)
        percentages[s] = storedPercentage(totals.points[s], sections[s]->maximum);
    return percentages;
}

std::array<int, 3> blockTotals(const SectionTotals& totals)
{
    std::array<int, 3> blocks{};
    for (size_t s = 0; s < totals.points.size(); ++s)
        blocks[s / 3] += totals.points[s];
    return blocks;
}
