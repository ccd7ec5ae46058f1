#pragma once

#include "model/catalogue.h"

#include <QString>
#include <array>
#include <vector>

// The ticks of a finished questionnaire: for each section s1..s9, one flag per option in
// page order (items one after another).
struct Ticks {
    std::array<std::vector<bool>, 9> bySection;
};

// The points of s1..s9: the sum of the scores of the ticked options of each section.
struct SectionTotals {
    std::array<int, 9> points{};
};

// The band of a section percentage p: below 50, from 50 up to 80, 80 and above.
enum class ScoreBand { NotMastered, PartlyMastered, Mastered };

SectionTotals sectionTotals(const QuestionnaireCatalogue& catalogue, const Ticks& ticks);

// The band of points against a maximum, judged on the exact percentage points*100/maximum.
ScoreBand bandOf(int points, int maximum);
// The band of a stored whole-number percentage (the result grids colour by it).
ScoreBand bandOfStored(int percentage);
QString verdict(ScoreBand band);

// points*100/maximum rounded to the nearest whole number, halves to the even neighbour.
int storedPercentage(int points, int maximum);
// The stored percentages of s1..s9.
std::array<int, 9> storedPercentages(const QuestionnaireCatalogue& catalogue, const SectionTotals& totals);

// The points of each block's three sections added up, blocks I..III.
std::array<int, 3> blockTotals(const SectionTotals& totals);
