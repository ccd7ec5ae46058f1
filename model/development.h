#pragma once

#include "model/scoring.h"

#include <QString>
#include <vector>

// What a teacher's ticks say about where to grow and what to share: a plain rule over the
// catalogue and the ticks (developmentRule() states it in one sentence for the report).

// An item that needs development, and why.
struct ItemToDevelop {
    int item = 0; // its place on the section's page, from 1
    const CompetenceItem* competence = nullptr;
    // The ticked statements worth 0 points, in page order ("Требуется повышение…").
    std::vector<const AnswerOption*> zeroTicked;
    // No statement worth 1 or 2 points is ticked.
    bool nothingPositive = false;
};

// A section below 80 % and its items that need development (perhaps none).
struct SectionToDevelop {
    int section = 0; // 0 … 8 for s1 … s9
    int points = 0;
    std::vector<ItemToDevelop> items;
};

// An item where two or more statements worth 2 points are ticked.
struct StrongItem {
    int section = 0;
    int item = 0;
    const CompetenceItem* competence = nullptr;
    int twoPointTicks = 0;
};

struct DevelopmentPlan {
    // Weakest section first (by exact percentage; equal ones in key order).
    std::vector<SectionToDevelop> sections;
    // In key and page order.
    std::vector<StrongItem> strengths;
};

DevelopmentPlan developmentPlan(const QuestionnaireCatalogue& catalogue, const Ticks& ticks);
// The rule, as the report states it.
QString developmentRule();
