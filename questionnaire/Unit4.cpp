/*
 * Builds Form4's fixed result table from kRows. Each row gets a caption, an empty points cell and
 * a fixed maximum label, and each section row also gets a verdict cell. Pointers to the cells are
 * kept so the setters can fill them later. Closing the window with its button, Escape or the
 * caption's close button ends the program through refs::EndProgram.
 */
#include "questionnaire/Unit4.h"

#include "kit/appstyle.h"
#include "kit/controls.h"
#include "kit/documentbutton.h"
#include "kit/handler.h"
#include "kit/refs.h"

#include <QLabel>
#include <QPushButton>

namespace {

// top is the row's y position; the label numbers become the object names LabelN.
struct Row {
    int top;
    const char* text;
    int textLabel;
    bool isBlock;
    int index;       // block 0..2 or section 0..8
    int pointsLabel; // the cell's label number
    // Shown as text only; not checked against the catalogue.
    int maximum;
    int verdictLabel; // 0: a block row has none
};

// Top to bottom: each block's row, then the rows of its three sections.
const Row kRows[] = {
    {24, "1. Обучающая деятельность", 1, true, 0, 13, 186, 0},
    {55, "Трудовые действия", 4, false, 0, 16, 119, 40},
    {87, "Необходимые умения", 5, false, 1, 17, 31, 41},
    {119, "Необходимые знания", 6, false, 2, 18, 36, 42},
    {151, "2. Воспитательная деятельность", 2, true, 1, 14, 166, 0},
    {183, "Трудовые действия", 9, false, 3, 21, 102, 45},
    {215, "Необходимые умения", 8, false, 4, 20, 43, 44},
    {247, "Необходимые знания", 7, false, 5, 19, 21, 43},
    {279, "3. Развивающая деятельность", 3, true, 2, 15, 138, 0},
    {311, "Трудовые действия", 12, false, 6, 24, 92, 48},
    {343, "Необходимые умения", 11, false, 7, 23, 25, 47},
    {375, "Необходимые знания", 10, false, 8, 22, 21, 46},
};

// A label of the table: plain text at its place, in Tahoma of the given pixel height.
QLabel* addLabel(QWidget* parent, int number, const QString& text, int x, int y, int fontPixels)
{
    return controls::label(parent, QStringLiteral("Label%1").arg(number), text, {x, y}, appstyle::tahoma(fontPixels));
}

void setCellText(QLabel* cell, const QString& text)
{
    cell->setText(text);
    cell->adjustSize(); // each cell is as wide as its text
}

} // namespace

Form4::Form4(QWidget* parent) : ToolWindow(QStringLiteral("Результат"), 1028, 477, 16, parent)
{
    setObjectName(QStringLiteral("Form4"));
    // The maximum labels take 25..36, clear of the numbers used in kRows.
    int staticLabel = 25;
    for (const Row& row : kRows) {
        // Block captions sit at x 16, section captions indented to 40.
        addLabel(this, row.textLabel, QString::fromUtf8(row.text), row.isBlock ? 16 : 40, row.top, 16);
        QLabel* points = addLabel(this, row.pointsLabel, QString(), 266, row.top, 16);
        addLabel(this, staticLabel++, QStringLiteral("из %1").arg(row.maximum), 310, row.top, 16);
        if (row.isBlock) {
            // Block rows have no verdict cell.
            blockTotals[size_t(row.index)] = points;
            continue;
        }
        sectionPoints[size_t(row.index)] = points;
        sectionVerdicts[size_t(row.index)] = addLabel(this, row.verdictLabel, QString(), 373, row.top, 15);
    }

    sBitBtn1 = controls::button(this, "sBitBtn1", QStringLiteral("Завершить тестирование"), {385, 416, 257, 41});
    connectGuarded(sBitBtn1, &QPushButton::clicked, this, &Form4::sBitBtn1Click);
    sBitBtn2 = new DocumentButton(this, QStringLiteral("sBitBtn2"), QStringLiteral("Отчёт…"), {660, 416, 150, 41});
}

void Form4::setSectionPoints(int section, int points)
{
    // at() throws std::out_of_range for a section outside 0..8.
    setCellText(sectionPoints.at(size_t(section)), QString::number(points));
}

void Form4::setSectionVerdict(int section, const QString& text)
{
    setCellText(sectionVerdicts.at(size_t(section)), text);
}

void Form4::setBlockTotal(int block, int points)
{
    setCellText(blockTotals.at(size_t(block)), QString::number(points));
}

void Form4::sBitBtn1Click()
{
    // A visible dialog's close leads to reject(), as Escape and the caption's close button do.
    close();
}

void Form4::FormCloseQuery()
{
    // Does nothing until the start-up sequence has set how to end.
    refs::EndProgram();
}

void Form4::reject()
{
    // The program is told to end before the dialog hides.
    FormCloseQuery();
    ToolWindow::reject();
}
