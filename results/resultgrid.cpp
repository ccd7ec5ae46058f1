/*
 * Shows stored results in a grid whose section columns s1 … s9 are tinted by score band, re-sorts
 * the query when a column title is clicked, and builds the legend panel that explains the sections
 * and the colours. The delegate looks up each cell's field name in the grid's column model, and
 * only section fields get the colour that bandColour derives from the stored value through
 * bandOfStored. A title click reads the query's current sort descriptor and replaces it with the
 * clicked field in the other direction. The legend places labels at fixed positions and three
 * swatches painted with the same constants the delegate uses, so the key matches the cells.
 */
#include "results/resultgrid.h"

#include "data/query.h"
#include "kit/appstyle.h"
#include "kit/controls.h"
#include "kit/handler.h"
#include "model/scoring.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>

namespace {

const QColor kMastered(140, 255, 198);
const QColor kPartlyMastered(255, 255, 0);
const QColor kNotMastered(255, 176, 176);

// Paints section cells in their band colour whatever the row's state; other cells as usual.
class BandDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Assumes the grid's model is a GridColumnsModel; ResultGrid installs this delegate on
        // itself, which provides that model.
        const auto* model = static_cast<const GridColumnsModel*>(index.model());
        if (!isSectionField(model->column(index.column()).field))
            return;
        // Dropping the selected state keeps the band colour visible in the current row instead of
        // the selection highlight; the text is forced to black so it stays readable on the light
        // band colours.
        option->state &= ~QStyle::State_Selected;
        // EditRole is read so the band comes from the raw stored value rather than its display
        // text.
        option->backgroundBrush = bandColour(index.data(Qt::EditRole));
        option->palette.setColor(QPalette::Text, Qt::black);
    }
};

// A filled swatch with a thin black outline.
class Swatch : public QWidget {
public:
    Swatch(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(Qt::black);
        p.setBrush(colour_);
        // Shrinking by one pixel keeps the outline's right and bottom edges inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor colour_;
};

} // namespace

bool isSectionField(const QString& field)
{
    // Compiled once; the anchors reject names such as "s10", "s0" or "S1".
    static const QRegularExpression sectionField(QStringLiteral("^s[1-9]$"));
    return sectionField.match(field).hasMatch();
}

QColor bandColour(const QVariant& storedValue)
{
    // An empty value is banded as 0 rather than passed on as a null variant.
    return bandColour(bandOfStored(storedValue.isNull() ? 0 : storedValue.toInt()));
}

QColor bandColour(ScoreBand band)
{
    switch (band) {
    case ScoreBand::NotMastered:
        return kNotMastered;
    case ScoreBand::PartlyMastered:
        return kPartlyMastered;
    case ScoreBand::Mastered:
        return kMastered;
    }
    // Reached only by a value outside the three enumerators.
    return kNotMastered;
}

QString toggledSort(const QString& descriptor, const QString& field)
{
    // Only the direction is read, not which field the descriptor named: "s1 ASC" with a click on
    // s2 gives "s2 DESC", "s2 DESC" ends in "ESC" and gives "s2 ASC", and an empty descriptor also
    // gives ascending.
    return descriptor.right(3) == QLatin1String("ASC") ? field + QStringLiteral(" DESC")
                                                       : field + QStringLiteral(" ASC");
}

ResultGrid::ResultGrid(QueryModel& source, std::vector<GridColumn> columns, QWidget* parent)
    : QueryGrid(source, std::move(columns), parent)
{
    // The delegate is parented to the grid, so it is freed with it.
    setItemDelegate(new BandDelegate(this));
    horizontalHeader()->setSectionsClickable(true);
    connectGuarded(horizontalHeader(), &QHeaderView::sectionClicked, this, &ResultGrid::sDBGrid1TitleClick);
}

void ResultGrid::sDBGrid1TitleClick(int position)
{
    Query& q = query();
    // The clicked position is looked up in the grid's column list to find the field that the new
    // descriptor sorts by.
    q.setSort(toggledSort(q.sort(), columns().column(position).field));
}

BandLegend::BandLegend(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("sPanel1"));
    setFrameShape(QFrame::StyledPanel);
    setFont(appstyle::tahoma(13));
    struct Text {
        const char* name;
        int x, y;
        bool bold;
        const char* text;
    };
    // Positions are in pixels within the panel: block headings and their section keys in columns
    // at x 16, 200 and 384, and the colour heading at x 576 above the swatches.
    const Text texts[] = {
        {"sLabel17", 120, 6, true, "Направления оценки компетенции педагога"},
        {"sLabel1", 16, 36, true, "Блок №1: Обучение"},
        {"sLabel2", 16, 65, false, "s1 - Трудовые действия"},
        {"sLabel3", 16, 87, false, "s2 - Необходимые умения"},
        {"sLabel4", 16, 109, false, "s3 - Необходимые знания"},
        {"sLabel11", 200, 34, true, "Блок №2: Воспитание"},
        {"sLabel7", 200, 65, false, "s4 - Трудовые действия"},
        {"sLabel6", 200, 87, false, "s5 - Необходимые умения"},
        {"sLabel5", 200, 109, false, "s6 - Необходимые знания"},
        {"sLabel12", 384, 34, true, "Блок №3: Развитие"},
        {"sLabel8", 384, 65, false, "s7 - Трудовые действия"},
        {"sLabel9", 384, 87, false, "s8 - Необходимые умения"},
        {"sLabel10", 384, 109, false, "s9 - Необходимые знания"},
        {"sLabel13", 576, 6, true, "Цветовая идентификация результатов тестирования"},
    };
    for (const Text& t : texts)
        controls::label(this, QString::fromLatin1(t.name), QString::fromUtf8(t.text), {t.x, t.y},
                        appstyle::tahoma(13, t.bold));
    struct Band {
        const char* shape;
        int shapeY;
        QColor colour;
        const char* label;
        int labelY;
        const char* text;
    };
    const Band bands[] = {
        {"Shape1", 33, kMastered, "sLabel14", 29,
         "от 100 до 80% -  владеет компетенцией, повышение квалификации не требуется"},
        {"Shape2", 72, kPartlyMastered, "sLabel15", 69,
         "от 79 до 50% - частично владеет компетенцией, требуется повышение квалификации по узким вопросам"},
        {"Shape3", 114, kNotMastered, "sLabel16", 109,
         "менее 50% - не владеет компетнцией, требуется комплексное повышение квалификации."},
    };
    // Each band gets an 81 × 25 swatch at x 576 and a wrapped 425-pixel-wide label from x 672
    // beside it.
    for (const Band& b : bands) {
        auto* swatch = new Swatch(b.colour, this);
        swatch->setObjectName(QString::fromLatin1(b.shape));
        swatch->setGeometry(576, b.shapeY, 81, 25);
        auto* label = new QLabel(QString::fromUtf8(b.text), this);
        label->setObjectName(QString::fromLatin1(b.label));
        // Plain text format stops the label from reading the description as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setGeometry(672, b.labelY, 425, 41);
    }
}
