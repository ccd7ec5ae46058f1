/*
 * Derives a development plan from the ticks. Sections whose exact percentage is below 80 % are
 * listed with their weak items, weakest section first. Items with two or more two-point ticks
 * become strengths, whatever their section. Tick flags are walked item by item, using a running
 * offset into the section's flags.
 */
#include "model/development.h"

#include <algorithm>

namespace {

struct ItemTicks {
    std::vector<const AnswerOption*> zero;
    int positive = 0; // ticked statements worth 1 or 2
    int twoPoint = 0;
};

// first is the item's offset among the section's flags; a two-point tick counts in both positive
// and twoPoint.
ItemTicks ticksOfItem(const CompetenceItem& item, const std::vector<bool>& ticked, size_t first)
{
    ItemTicks result;
    for (size_t o = 0; o < item.options.size(); ++o) {
        if (first + o >= ticked.size() || !ticked[first + o])
            continue;
        const AnswerOption& option = item.options[o];
        if (option.score == 0)
            result.zero.push_back(&option);
        else
            ++result.positive;
        if (option.score == 2)
            ++result.twoPoint;
    }
    return result;
}

// Compares points/maximum of two sections without fractions.
bool weaker(const SectionToDevelop& a, int maxA, const SectionToDevelop& b, int maxB)
{
    // Cross-multiplied: 30 of 119 against 10 of 31 gives 930 < 1190, so the first is weaker.
    return a.points * maxB < b.points * maxA;
}

} // namespace

DevelopmentPlan developmentPlan(const QuestionnaireCatalogue& catalogue, const Ticks& ticks)
{
    DevelopmentPlan plan;
    const std::vector<const Section*> sections = catalogue.sections();
    const SectionTotals totals = sectionTotals(catalogue, ticks);
    for (size_t s = 0; s < sections.size() && s < ticks.bySection.size(); ++s) {
        const Section& section = *sections[s];
        // Judged on the exact fraction, not the rounded stored percentage.
        const bool below80 = bandOf(totals.points[s], section.maximum) != ScoreBand::Mastered;
        SectionToDevelop toDevelop{int(s), totals.points[s], {}};
        size_t first = 0;
        for (size_t i = 0; i < section.items.size(); ++i) {
            const CompetenceItem& item = section.items[i];
            const ItemTicks t = ticksOfItem(item, ticks.bySection[s], first);
            // Advanced for every item, recorded or not, so later items read their own flags.
            first += item.options.size();
            if (below80 && (!t.zero.empty() || t.positive == 0))
                toDevelop.items.push_back({int(i) + 1, &item, t.zero, t.positive == 0});
            if (t.twoPoint >= 2)
                plan.strengths.push_back({int(s), int(i) + 1, &item, t.twoPoint});
        }
        // Kept even when none of its items qualifies.
        if (below80)
            plan.sections.push_back(std::move(toDevelop));
    }
    // Stable, so sections with equal percentages stay in key order.
    std::stable_sort(
        plan.sections.begin(), plan.sections.end(), [&](const SectionToDevelop& a, const SectionToDevelop& b) {
            return weaker(a, sections[size_t(a.section)]->maximum, b, sections[size_t(b.section)]->maximum);
        });
    return plan;
}

QString developmentRule()
{
    return QStringLiteral("В направления развития попадают разделы ниже 80 %, начиная с самого слабого, а в них — "
                          "пункты, где отмечено утверждение на 0 баллов или не отмечено ни одного утверждения на 1 "
                          "или 2 балла; сильные стороны — пункты любого раздела, где отмечено два или больше "
                          "утверждений на 2 балла.");
}
