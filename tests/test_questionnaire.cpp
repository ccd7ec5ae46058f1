// The built-in catalogue against the questionnaire's known figures and texts, and the
// scoring: points, bands, stored percentages and block totals, without any window.

#include "model/catalogue.h"
#include "model/development.h"
#include "model/places.h"
#include "model/scoring.h"

#include <QtTest>

namespace {

// Looks up a section of the built-in catalogue by its zero-based position through at(), so the
// tests below count s1 as 0 and s9 as 8.
const Section& section(int index)
{
    return *QuestionnaireCatalogue::builtIn().sections().at(size_t(index));
}

// Gives every section one entry per option, all set to `on`, so each section's list is exactly as
// long as its options are counted in page order.
Ticks allTicked(bool on)
{
    Ticks ticks;
    const auto sections = QuestionnaireCatalogue::builtIn().sections();
    for (size_t s = 0; s < sections.size(); ++s)
        ticks.bySection[s].assign(size_t(sections[s]->optionCount()), on);
    return ticks;
}

// A small questionnaire for the development plan: s1 (maximum 10) with three items, s2
// (maximum 5) with one.
const QuestionnaireCatalogue& smallCatalogue()
{
    // Built on the first call and kept for the rest of the run. Flat option order in s1 is a2 b1
    // (0-point statement) c2 d2 e1 f0 g1 h1 i0, indices 0 … 9, scores summing to 10, and s2 is j2
    // k2 l1 summing to 5, so ticking everything in either section gives exactly its maximum.
    static const QuestionnaireCatalogue catalogue = QuestionnaireCatalogue::fromJson(R"({"blocks": [{
        "numeral": "I", "caption": "I", "sections": [
        {"key": "s1", "caption": "s1", "maximum": 10, "items": [
            {"title": "1.1 Планирование", "options": [{"text": " a2", "score": 2}, {"text": " b1", "score": 1},
                {"text": " Требуется повышение квалификации по данному трудовому действию", "score": 0}]},
            {"title": "1.2 Анализ", "options": [{"text": " c2", "score": 2}, {"text": " d2", "score": 2},
                {"text": " e1", "score": 1}, {"text": " f0", "score": 0}]},
            {"title": "1.3 Оценка", "options": [{"text": " g1", "score": 1}, {"text": " h1", "score": 1},
                {"text": " i0", "score": 0}]}]},
        {"key": "s2", "caption": "s2", "maximum": 5, "items": [
            {"title": "2.1 Среда", "options": [{"text": " j2", "score": 2}, {"text": " k2", "score": 2},
                {"text": " l1", "score": 1}]}]}]}]})");
    return catalogue;
}

// The plan in one line: each listed section ("s1=3:"), its items with the quoted 0-point
// statements or "none" where nothing worth points is ticked; then "+" and the strong items.
QString describe(const QuestionnaireCatalogue& catalogue, const DevelopmentPlan& plan)
{
    const auto sections = catalogue.sections();
    QStringList parts;
    for (const SectionToDevelop& s : plan.sections) {
        QStringList items;
        for (const ItemToDevelop& item : s.items) {
            // Item numbers come out 1-based, as the expected strings show ("1 none,2 none,3
            // none").
            QString text = QString::number(item.item);
            // Each ticked 0-point statement is trimmed and put in braces, e.g. "2{f0}".
            for (const AnswerOption* zero : item.zeroTicked)
                text += QLatin1Char('{') + zero->text.trimmed() + QLatin1Char('}');
            if (item.nothingPositive)
                text += QStringLiteral(" none");
            items << text;
        }
        // The section key is found by the plan's section index, giving e.g. "s1=7:2{f0}" for 7
        // points and item 2.
        parts << sections[size_t(s.section)]->key + QLatin1Char('=') + QString::number(s.points) + QLatin1Char(':')
                     + items.join(QLatin1Char(','));
    }
    // One entry per strong item: "+s1.2×2" is item 2 of s1 with two ticked 2-point statements.
    for (const StrongItem& strong : plan.strengths)
        parts << QStringLiteral("+%1.%2×%3")
                     .arg(sections[size_t(strong.section)]->key)
                     .arg(strong.item)
                     .arg(strong.twoPointTicks);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Lets ScoreBand serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ScoreBand)

class QuestionnaireTest : public QObject {
    Q_OBJECT
private slots:
    void sections_data();
    void sections();
    void blocks();
    void exactTexts();
    void bandsAndStoredPercentages_data();
    void bandsAndStoredPercentages();
    void fewestPointsForEachBand();
    void roundingHalvesToEven();
    void storedBands();
    void nothingAndEverythingTicked();
    void partialTicks();
    void developmentPlan_data();
    void developmentPlan();
    void developmentPlanOfTheBuiltInCatalogue();
    void placesOfTicks();
};

// One row per built-in section: key, caption with its three blanks on each side, item count,
// option count, the sum of all option scores and the stated maximum. In s4 and s7 the sum exceeds
// the maximum (103 over 102, 94 over 92).
void QuestionnaireTest::sections_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("scoreSum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("s1") << 0 << "s1"
                        << "   I.1. Трудовые действия   " << 10 << 89 << 119 << 119;
    QTest::newRow("s2") << 1 << "s2"
                        << "   I.2. Необходимые умения   " << 5 << 26 << 31 << 31;
    QTest::newRow("s3") << 2 << "s3"
                        << "   I.3. Необходимые знания   " << 12 << 36 << 36 << 36;
    QTest::newRow("s4") << 3 << "s4"
                        << "   II.1. Трудовые действия   " << 12 << 78 << 103 << 102;
    QTest::newRow("s5") << 4 << "s5"
                        << "   II.2. Необходимые умения   " << 9 << 35 << 43 << 43;
    QTest::newRow("s6") << 5 << "s6"
                        << "   II.3. Необходимые знания   " << 7 << 21 << 21 << 21;
    QTest::newRow("s7") << 6 << "s7"
                        << "   III.1. Трудовые действия   " << 10 << 72 << 94 << 92;
    QTest::newRow("s8") << 7 << "s8"
                        << "   III.2. Необходимые умения   " << 9 << 25 << 25 << 25;
    QTest::newRow("s9") << 8 << "s9"
                        << "   III.3. Необходимые знания   " << 7 << 21 << 21 << 21;
}

void QuestionnaireTest::sections()
{
    QFETCH(int, index);
    QFETCH(QString, key);
    QFETCH(QString, caption);
    QFETCH(int, items);
    QFETCH(int, options);
    QFETCH(int, scoreSum);
    QFETCH(int, maximum);
    const Section& s = section(index);
    QCOMPARE(s.key, key);
    QCOMPARE(s.caption, caption);
    // Sections go three to a block, in aspect order: index 4 (s5) is block 2, aspect 2.
    QCOMPARE(s.block, index / 3 + 1);
    QCOMPARE(int(s.aspect), index % 3 + 1);
    QCOMPARE(int(s.items.size()), items);
    QCOMPARE(s.optionCount(), options);
    QCOMPARE(s.scoreSum(), scoreSum);
    QCOMPARE(s.maximum, maximum);
    for (const CompetenceItem& item : s.items) {
        // Every item must have 2 to 12 options, each scoring 0, 1 or 2; blocks() indexes its
        // counts by score and relies on that range.
        QVERIFY(item.options.size() >= 2 && item.options.size() <= 12);
        for (const AnswerOption& option : item.options)
            QVERIFY(option.score >= 0 && option.score <= 2);
    }
}

void QuestionnaireTest::blocks()
{
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    QCOMPARE(int(catalogue.blocks().size()), 3);
    const QStringList captions{"   I. ОБУЧАЮЩАЯ ДЕЯТЕЛЬНОСТЬ   ", "   II. ВОСПИТАТЕЛЬНАЯ ДЕЯТЕЛЬНОСТЬ   ",
                               "   III. РАЗВИВАЮЩАЯ ДЕЯТЕЛЬНОСТЬ   "};
    // Block maxima are sums of section maxima, e.g. 119 + 31 + 36 = 186; the score counts give the
    // tick sums instead, e.g. block 2: 33 + 2 × 67 = 167, above its maximum 166.
    const int maxima[] = {186, 166, 138};
    // Options scoring 0, 1 and 2 in each block.
    const std::array<int, 3> counts[] = {{42, 32, 77}, {34, 33, 67}, {36, 24, 58}};
    int items = 0, options = 0;
    for (int b = 0; b < 3; ++b) {
        const Block& block = catalogue.blocks()[size_t(b)];
        QCOMPARE(block.caption, captions[b]);
        QCOMPARE(block.maximum(), maxima[b]);
        std::array<int, 3> byScore{};
        for (const Section& s : block.sections)
            for (const CompetenceItem& item : s.items) {
                ++items;
                for (const AnswerOption& option : item.options) {
                    ++byScore[size_t(option.score)];
                    ++options;
                }
            }
        QCOMPARE(byScore, counts[b]);
    }
    // 81 items is the sum of the item column above, and 403 options the sum of the three blocks'
    // counts, e.g. 42 + 32 + 77 = 151 for block 1.
    QCOMPARE(items, 81);
    QCOMPARE(options, 403);
}

void QuestionnaireTest::exactTexts()
{
    // The one caption without a leading blank.
    QStringList withoutBlank;
    // Collects every option text not starting with a blank; exactly one is expected, and it is
    // option 3 of item 11 of s3.
    for (const Section* s : QuestionnaireCatalogue::builtIn().sections())
        for (const CompetenceItem& item : s->items)
            for (const AnswerOption& option : item.options)
                if (!option.text.startsWith(QLatin1Char(' ')))
                    withoutBlank << option.text;
    QCOMPARE(withoutBlank, QStringList{"Требуется повышение квалификации по данной области знания"});
    QCOMPARE(section(2).items[10].options[2].text, withoutBlank.first());

    // Blanks at the end and double blanks belong to the texts.
    QCOMPARE(section(0).items[9].options[4].text,
             QStringLiteral(" Испытывает затруднения при осуществлении оценки учебных достижений  "));
    // The double blanks inside this text are part of the expected text and must survive loading.
    QVERIFY(section(2).items[2].options[1].text.endsWith(
        QStringLiteral("психодиагностики,  но требуется  актуализация знаний по данному вопросу")));
    QVERIFY(section(5).items[5].title.endsWith(QStringLiteral("технологий ")));

    // Page order: 1.1 … 1.10 in s1, and item 1.5 ends with the call for training.
    QStringList numbers;
    // The item number is the title up to its first blank, e.g. "1.10".
    for (const CompetenceItem& item : section(0).items)
        numbers << item.title.section(QLatin1Char(' '), 0, 0);
    QCOMPARE(numbers, QString("1.1 1.2 1.3 1.4 1.5 1.6 1.7 1.8 1.9 1.10").split(' '));
    QCOMPARE(section(0).items[4].options.back().text,
             QStringLiteral(" Требуется повышение квалификации по данному трудовому действию"));

    // The two statements that stand in items 6 and 7 of s1, each an option of its own.
    for (const QString text : {" Консультирует коллег по вопросам контроля и оценки учебных достижений ",
                               " Испытывает затруднения при осуществлении контроля и оценки учебных достижений "}) {
        // Each statement must occur twice, only in items 1.6 and 1.7 (indices 5 and 6).
        int found = 0;
        for (size_t i = 0; i < section(0).items.size(); ++i)
            for (const AnswerOption& option : section(0).items[i].options)
                if (option.text == text) {
                    QVERIFY(i == 5 || i == 6);
                    ++found;
                }
        QCOMPARE(found, 2);
    }
}

// The band comes from the exact ratio, the stored value from rounding: 59 of 119 is 49.58 %,
// NotMastered, yet stores as 50. 50 % and 80 % are inclusive lower bounds, and more points than
// the maximum give more than 100.
void QuestionnaireTest::bandsAndStoredPercentages_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<ScoreBand>("band");
    QTest::addColumn<int>("stored");
    QTest::newRow("nothing") << 0 << 119 << ScoreBand::NotMastered << 0;
    QTest::newRow("s1 59: 49.58 %") << 59 << 119 << ScoreBand::NotMastered << 50;
    QTest::newRow("s1 95: 79.83 %") << 95 << 119 << ScoreBand::PartlyMastered << 80;
    QTest::newRow("s3 18: exactly 50 %") << 18 << 36 << ScoreBand::PartlyMastered << 50;
    QTest::newRow("s4 51: exactly 50 %") << 51 << 102 << ScoreBand::PartlyMastered << 50;
    QTest::newRow("s7 46: exactly 50 %") << 46 << 92 << ScoreBand::PartlyMastered << 50;
    QTest::newRow("s8 20: exactly 80 %") << 20 << 25 << ScoreBand::Mastered << 80;
    QTest::newRow("s8 19: 76 %") << 19 << 25 << ScoreBand::PartlyMastered << 76;
    QTest::newRow("s4 103: 100.98 %") << 103 << 102 << ScoreBand::Mastered << 101;
    QTest::newRow("s7 94: 102.17 %") << 94 << 92 << ScoreBand::Mastered << 102;
}

void QuestionnaireTest::bandsAndStoredPercentages()
{
    QFETCH(int, points);
    QFETCH(int, maximum);
    QFETCH(ScoreBand, band);
    QFETCH(int, stored);
    QCOMPARE(bandOf(points, maximum), band);
    QCOMPARE(storedPercentage(points, maximum), stored);
}

// Worked bounds: 50 % of 119 is 59.5, so 60 is the fewest points for PartlyMastered; 80 % is 95.2,
// so 96 for Mastered; 31 gives 15.5 → 16 and 24.8 → 25.
void QuestionnaireTest::fewestPointsForEachBand()
{
    // Section maximum, the fewest points for PartlyMastered and for Mastered.
    const int table[9][3] = {{119, 60, 96}, {31, 16, 25}, {36, 18, 29}, {102, 51, 82}, {43, 22, 35},
                             {21, 11, 17},  {92, 46, 74}, {25, 13, 20}, {21, 11, 17}};
    for (int s = 0; s < 9; ++s) {
        const auto [maximum, partly, mastered] = table[s];
        QCOMPARE(section(s).maximum, maximum);
        // Each bound is checked from both sides: one point less must fall in the band below.
        QCOMPARE(bandOf(partly - 1, maximum), ScoreBand::NotMastered);
        QCOMPARE(bandOf(partly, maximum), ScoreBand::PartlyMastered);
        QCOMPARE(bandOf(mastered - 1, maximum), ScoreBand::PartlyMastered);
        QCOMPARE(bandOf(mastered, maximum), ScoreBand::Mastered);
    }
}

// Ties round to the even neighbour, 12.5 → 12 and 37.5 → 38. The loop below proves ties never
// arise in practice: 200·points divisible by the maximum means a multiple of 0.5 %, which is
// accepted only when it is also a whole percentage.
void QuestionnaireTest::roundingHalvesToEven()
{
    QCOMPARE(storedPercentage(1, 8), 12); // 12.5
    QCOMPARE(storedPercentage(3, 8), 38); // 37.5
    QCOMPARE(storedPercentage(1, 3), 33); // 33.33
    QCOMPARE(storedPercentage(2, 3), 67); // 66.67
    // No section maximum ever lands on a half.
    for (const Section* s : QuestionnaireCatalogue::builtIn().sections())
        for (int points = 0; points <= s->scoreSum(); ++points)
            QVERIFY((points * 200) % s->maximum != 0 || (points * 100) % s->maximum == 0);
}

void QuestionnaireTest::storedBands()
{
    // Stored percentages are whole numbers banded as 0–49, 50–79 and 80 upward, with values above
    // 100 still Mastered.
    for (int v : {0, 49})
        QCOMPARE(bandOfStored(v), ScoreBand::NotMastered);
    for (int v : {50, 79})
        QCOMPARE(bandOfStored(v), ScoreBand::PartlyMastered);
    for (int v : {80, 100, 101, 102})
        QCOMPARE(bandOfStored(v), ScoreBand::Mastered);
    QCOMPARE(verdict(ScoreBand::NotMastered),
             QStringLiteral("Не владеете компетенцией, требуется повышение квалификации"));
    QCOMPARE(verdict(ScoreBand::PartlyMastered),
             QStringLiteral("Частично владеете компетенцией, требуется повышение квалификации по узким вопросам"));
    QCOMPARE(verdict(ScoreBand::Mastered),
             QStringLiteral("Владеете компетенцией, не требуется повышение квалификации"));
}

void QuestionnaireTest::nothingAndEverythingTicked()
{
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    // With nothing ticked every section and block totals zero.
    const SectionTotals none = sectionTotals(catalogue, allTicked(false));
    QCOMPARE(none.points, (std::array<int, 9>{}));
    QCOMPARE(blockTotals(none), (std::array<int, 3>{}));

    const SectionTotals all = sectionTotals(catalogue, allTicked(true));
    // Everything ticked gives each section's score sum, not its maximum, so s4 stores 103/102 =
    // 100.98 → 101 and s7 94/92 = 102.17 → 102.
    QCOMPARE(all.points, (std::array<int, 9>{119, 31, 36, 103, 43, 21, 94, 25, 21}));
    QCOMPARE(blockTotals(all), (std::array<int, 3>{186, 167, 140}));
    std::array<int, 9> stored{};
    for (int s = 0; s < 9; ++s)
        stored[size_t(s)] = storedPercentage(all.points[size_t(s)], section(s).maximum);
    QCOMPARE(stored, (std::array<int, 9>{100, 100, 100, 101, 100, 100, 102, 100, 100}));
}

void QuestionnaireTest::partialTicks()
{
    // The first item of s3 (2, 1 and 0 points) and the first option of s1, contradictory
    // statements together; an empty or short tick list counts as unticked.
    Ticks ticks;
    // s3's first item scores 2 + 1 + 0 = 3; s1's one-entry list ticks only its first option (2
    // points); sections with no list add nothing.
    ticks.bySection[2] = {true, true, true};
    ticks.bySection[0] = {true};
    const SectionTotals totals = sectionTotals(QuestionnaireCatalogue::builtIn(), ticks);
    QCOMPARE(totals.points, (std::array<int, 9>{2, 0, 3, 0, 0, 0, 0, 0, 0}));
}

void QuestionnaireTest::developmentPlan_data()
{
    // Indices are flat within the section: in s1, 0–2 are item 1, 3–6 item 2, 7–9 item 3. Sections
    // are ordered by percentage, weakest first, and those at 80 % or more are left out. An item is
    // listed when a 0-point statement is ticked or nothing worth points is.
    QTest::addColumn<QList<int>>("s1"); // ticked options of s1 in page order (0 … 9)
    QTest::addColumn<QList<int>>("s2"); // and of s2 (0 … 2)
    QTest::addColumn<QString>("plan");
    const QString needed = QStringLiteral("{Требуется повышение квалификации по данному трудовому действию}");
    // clang-format off
    QTest::newRow("nothing ticked: every item, the weaker section first (0 % each: key order)")
        << QList<int>{} << QList<int>{} << "s1=0:1 none,2 none,3 none s2=0:1 none";
    // Traced: s1 ticks a2, the 0-point statement, c2, e1 and g1 for 6 of 10 (60 %), listing only
    // item 1 for its 0-point tick; s2's l1 gives 1 of 5 (20 %), no item listed, so s2 comes first
    // with an empty list.
    QTest::newRow("'Требуется повышение…' beside a 2-point statement; a section without such items")
        << QList<int>{0, 2, 3, 5, 7} << QList<int>{2} << "s2=1: s1=6:1" + needed;
    QTest::newRow("only the 0-point statement: quoted, and nothing worth points")
        << QList<int>{2, 3, 5, 7} << QList<int>{0, 1} << "s1=4:1" + needed + " none +s2.1×2";
    QTest::newRow("only 1-point statements: not listed")
        << QList<int>{1, 5, 7, 8} << QList<int>{} << "s2=0:1 none s1=4:";
    // c2 + d2 + f0 + a2 + g1 is 7 of 10; item 2 is listed for f0 and also strong for its two
    // 2-point ticks.
    QTest::newRow("strong item: two 2-point statements, listed too for its 0-point one")
        << QList<int>{0, 3, 4, 6, 7} << QList<int>{} << "s2=0:1 none s1=7:2{f0} +s1.2×2";
    // j2 + k2 is 4 of 5, exactly 80 %, so s2 drops out while its item stays strong; s1 at 2 points
    // lists items 2 and 3.
    QTest::newRow("a section at 80 % is not listed; its strong item is")
        << QList<int>{0} << QList<int>{0, 1} << "s1=2:2 none,3 none +s2.1×2";
    QTest::newRow("everything ticked: nothing to develop")
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<int>{0, 1, 2} << "+s1.2×2 +s2.1×2";
    // clang-format on
}

void QuestionnaireTest::developmentPlan()
{
    QFETCH(QList<int>, s1);
    QFETCH(QList<int>, s2);
    QFETCH(QString, plan);
    Ticks ticks;
    // Lists are sized to the small catalogue's option counts (10 and 3) so every index in the rows
    // is in range.
    ticks.bySection[0].assign(10, false);
    ticks.bySection[1].assign(3, false);
    for (int o : s1)
        ticks.bySection[0][size_t(o)] = true;
    for (int o : s2)
        ticks.bySection[1][size_t(o)] = true;
    const QuestionnaireCatalogue& catalogue = smallCatalogue();
    // The leading :: calls the free function rather than this slot of the same name.
    QCOMPARE(describe(catalogue, ::developmentPlan(catalogue, ticks)), plan);
}

void QuestionnaireTest::developmentPlanOfTheBuiltInCatalogue()
{
    // Nothing ticked: all 81 items of all nine sections; everything ticked: none, and every
    // item with two 2-point statements is strong. The rule is one sentence.
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    // Nothing ticked lists all nine sections with all their 81 items and no strengths.
    const DevelopmentPlan none = ::developmentPlan(catalogue, allTicked(false));
    QCOMPARE(int(none.sections.size()), 9);
    int items = 0;
    for (const SectionToDevelop& s : none.sections)
        items += int(s.items.size());
    QCOMPARE(items, 81);
    QVERIFY(none.strengths.empty());
    const DevelopmentPlan all = ::developmentPlan(catalogue, allTicked(true));
    QVERIFY(all.sections.empty());
    QVERIFY(!all.strengths.empty());
    // One sentence means exactly one full stop, standing at the end.
    QCOMPARE(developmentRule().count(QLatin1Char('.')), 1);
    QVERIFY(developmentRule().endsWith(QLatin1Char('.')));
}

void QuestionnaireTest::placesOfTicks()
{
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    Ticks ticks = allTicked(false);
    // Places are the section key, the 1-based item and the 1-based statement within that item.
    ticks.bySection[0][0] = true;  // s1, item 1, statement 1
    // Flat index 9 lands in item 2 because item 1 of s1 has nine options (0 … 8).
    ticks.bySection[0][9] = true;  // s1, item 2, statement 1 (item 1 has nine)
    // s9 has 21 options, so index 20 is statement 3 of its item 7.
    ticks.bySection[8][20] = true; // the last statement of s9
    const std::vector<AnswerPlace> places = tickedPlaces(catalogue, ticks);
    QCOMPARE(places, (std::vector<AnswerPlace>{{"s1", 1, 1}, {"s1", 2, 1}, {"s9", 7, 3}}));
    // Converting the places back must rebuild the same full-length lists that allTicked made.
    const std::optional<Ticks> back = ticksAt(catalogue, places);
    QVERIFY(back);
    QCOMPARE(back->bySection, ticks.bySection);
    // A place the catalogue does not hold: no ticks at all rather than some.
    for (const AnswerPlace& wrong :
         {AnswerPlace{"s0", 1, 1}, AnswerPlace{"s1", 11, 1}, AnswerPlace{"s1", 1, 10}, AnswerPlace{"s9", 0, 1}})
        QVERIFY(!ticksAt(catalogue, {wrong}));
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(QuestionnaireTest)
#include "test_questionnaire.moc"
