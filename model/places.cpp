/*
 * Converts between per-section tick flags and the places of ticked statements, given as a section
 * key, an item number and an option number, both numbers counted from 1. Both directions walk the
 * options item by item, so a flag's index is its item's start plus the option's position.
 */
#include "model/places.h"

namespace {

// Where each item's options begin among the section's options in page order.
std::vector<size_t> itemStarts(const Section& section)
{
    // Running sums: items with 4, 5 and 3 options start at 0, 4 and 9.
    std::vector<size_t> starts;
    size_t ordinal = 0;
    for (const CompetenceItem& item : section.items) {
        starts.push_back(ordinal);
        ordinal += item.options.size();
    }
    return starts;
}

} // namespace

std::vector<AnswerPlace> tickedPlaces(const QuestionnaireCatalogue& catalogue, const Ticks& ticks)
{
    std::vector<AnswerPlace> places;
    const std::vector<const Section*> sections = catalogue.sections();
    for (size_t s = 0; s < sections.size() && s < ticks.bySection.size(); ++s) {
        const std::vector<bool>& ticked = ticks.bySection[s];
        size_t ordinal = 0;
        for (size_t i = 0; i < sections[s]->items.size(); ++i)
            for (size_t o = 0; o < sections[s]->items[i].options.size(); ++o, ++ordinal)
                if (ordinal < ticked.size() && ticked[ordinal])
                    places.push_back({sections[s]->key, int(i) + 1, int(o) + 1});
    }
    return places;
}

std::optional<Ticks> ticksAt(const QuestionnaireCatalogue& catalogue, const std::vector<AnswerPlace>& places)
{
    const std::vector<const Section*> sections = catalogue.sections();
    Ticks ticks;
    std::vector<std::vector<size_t>> starts;
    for (size_t s = 0; s < sections.size() && s < ticks.bySection.size(); ++s) {
        // Every section gets full-length all-false flags, so an empty list yields a complete
        // Ticks.
        ticks.bySection[s].assign(size_t(sections[s]->optionCount()), false);
        starts.push_back(itemStarts(*sections[s]));
    }
    for (const AnswerPlace& place : places) {
        size_t s = 0;
        while (s < starts.size() && sections[s]->key != place.section)
            ++s;
        // One bad place discards the whole result, not just that place.
        if (s == starts.size() || place.item < 1 || size_t(place.item) > sections[s]->items.size())
            return std::nullopt;
        const CompetenceItem& item = sections[s]->items[size_t(place.item - 1)];
        if (place.option < 1 || size_t(place.option) > item.options.size())
            return std::nullopt;
        // With starts 0, 4 and 9, item 2 option 3 sets flag 6; a repeated place just sets it
        // again.
        ticks.bySection[s][starts[s][size_t(place.item - 1)] + size_t(place.option - 1)] = true;
    }
    return ticks;
}
