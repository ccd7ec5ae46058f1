/*
 * Parses the questionnaire's JSON into blocks of sections, items and scored options, and throws
 * std::runtime_error on any part that breaks that shape. It also keeps the program's built-in
 * copy, loaded once on first use. Blocks are numbered from 1, and each section's aspect is set
 * from its position in its block. sections() then flattens the blocks into the s1..s9 order that
 * the scoring code indexes.
 */
#include "model/catalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <numeric>
#include <stdexcept>

// The length a section's tick vector must have: one flag per option across all items.
int Section::optionCount() const
{
    return std::accumulate(items.begin(), items.end(), 0,
                           [](int n, const CompetenceItem& item) { return n + int(item.options.size()); });
}

// What ticking every option would give; it may exceed the stated maximum.
int Section::scoreSum() const
{
    int sum = 0;
    for (const CompetenceItem& item : items)
        for (const AnswerOption& option : item.options)
            sum += option.score;
    return sum;
}

int Block::maximum() const
{
    return std::accumulate(sections.begin(), sections.end(), 0, [](int n, const Section& s) { return n + s.maximum; });
}

namespace {

// A missing key or a non-array value throws; an empty array is accepted.
QJsonArray requireArray(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray())
        throw std::runtime_error(std::string("catalogue: missing array ") + key);
    return value.toArray();
}

CompetenceItem readItem(const QJsonObject& object)
{
    CompetenceItem item;
    item.title = object.value(QLatin1String("title")).toString();
    for (const QJsonValue& o : requireArray(object, "options")) {
        // A missing or non-integer score becomes -1, so the range check below throws for it.
        const int score = o.toObject().value(QLatin1String("score")).toInt(-1);
        if (score < 0 || score > 2)
            throw std::runtime_error("catalogue: score out of range");
        item.options.push_back({o.toObject().value(QLatin1String("text")).toString(), score});
    }
    return item;
}

} // namespace

QuestionnaireCatalogue QuestionnaireCatalogue::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("catalogue: " + error.errorString().toStdString());
    QuestionnaireCatalogue catalogue;
    int blockNumber = 0;
    for (const QJsonValue& b : requireArray(document.object(), "blocks")) {
        const QJsonObject blockObject = b.toObject();
        Block block;
        block.numeral = blockObject.value(QLatin1String("numeral")).toString();
        block.caption = blockObject.value(QLatin1String("caption")).toString();
        ++blockNumber;
        int aspect = 0;
        for (const QJsonValue& s : requireArray(blockObject, "sections")) {
            const QJsonObject sectionObject = s.toObject();
            Section section;
            section.key = sectionObject.value(QLatin1String("key")).toString();
            section.block = blockNumber;
            // Aspect follows the position within the block, 1..3; the key is taken as written, not
            // derived.
            section.aspect = static_cast<Aspect>(++aspect);
            section.caption = sectionObject.value(QLatin1String("caption")).toString();
            // A missing or zero maximum throws, since it is the divisor of every percentage.
            section.maximum = sectionObject.value(QLatin1String("maximum")).toInt();
            if (section.maximum <= 0)
                throw std::runtime_error("catalogue: a section without maximum");
            for (const QJsonValue& i : requireArray(sectionObject, "items"))
                section.items.push_back(readItem(i.toObject()));
            block.sections.push_back(std::move(section));
        }
        catalogue.blocks_.push_back(std::move(block));
    }
    return catalogue;
}

const QuestionnaireCatalogue& QuestionnaireCatalogue::builtIn()
{
    // Built on the first call; if building throws, the next call tries again.
    static const QuestionnaireCatalogue catalogue = [] {
        Q_INIT_RESOURCE(catalogue);
        QFile file(QStringLiteral(":/model/catalogue.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("catalogue: the built-in resource is missing");
        return fromJson(file.readAll());
    }();
    return catalogue;
}

// Pointers into blocks_, in file order block by block; they stay valid as long as the catalogue
// does.
std::vector<const Section*> QuestionnaireCatalogue::sections() const
{
    std::vector<const Section*> result;
    for (const Block& block : blocks_)
        for (const Section& section : block.sections)
            result.push_back(&section);
    return result;
}
