#pragma once

#include <QString>
#include <vector>

// The fixed questionnaire: 3 blocks of 3 sections (one per aspect), 81 items, 403 options.
// Built into the program; loaded once and never changed.

// One statement the user may tick, worth 0, 1 or 2 points. The score is never shown.
struct AnswerOption {
    QString text;
    int score = 0;
};

// A titled group of options on a section page; the title is a heading only.
struct CompetenceItem {
    QString title;
    std::vector<AnswerOption> options;
};

// The three kinds of requirement every block is split into, in this order.
enum class Aspect { LabourActions = 1, RequiredSkills = 2, RequiredKnowledge = 3 };

// One block and aspect pair, shown as one page; its key s1..s9 names its column of rez.
struct Section {
    QString key;
    int block = 0; // 1..3
    Aspect aspect = Aspect::LabourActions;
    QString caption;
    // The fixed denominator of the section's percentage (for s4 and s7 below the sum of scores).
    int maximum = 0;
    std::vector<CompetenceItem> items;

    int optionCount() const;
    int scoreSum() const;
};

// One area of activity with its three sections.
struct Block {
    QString numeral;
    QString caption;
    std::vector<Section> sections;

    int maximum() const;
};

class QuestionnaireCatalogue {
public:
    // The catalogue built into the program.
    static const QuestionnaireCatalogue& builtIn();
    // Parses a catalogue from its JSON text; throws std::runtime_error on a malformed one.
    static QuestionnaireCatalogue fromJson(const QByteArray& json);

    const std::vector<Block>& blocks() const { return blocks_; }
    // The nine sections in key order s1..s9.
    std::vector<const Section*> sections() const;

private:
    std::vector<Block> blocks_;
};
