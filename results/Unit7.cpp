/*
 * Shows everybody's stored results in a grid over ADOQuery8, narrowed as a part of the name is
 * typed, with a band legend below. The grid takes its columns from statisticsExportColumns, so the
 * grid and the export share fields and titles. open runs the query again before the modal show.
 * Each change of the filter text reapplies the filter. The chart, export and report actions then
 * read the grid's current row or the rows shown.
 */
#include "results/Unit7.h"

#include "data/Unit2.h"
#include "data/statements.h"
#include "kit/appstyle.h"
#include "kit/controls.h"
#include "kit/dialogs.h"
#include "kit/documentbutton.h"
#include "kit/handler.h"
#include "kit/refs.h"
#include "results/Unit8.h"
#include "results/gridexport.h"
#include "results/report.h"
#include "results/resultgrid.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

std::vector<GridColumn> statisticsColumns()
{
    const QFont cell = appstyle::tahoma(13);
    std::vector<GridColumn> list;
    // Widths by field: the name 200 pixels and left-aligned under a smaller title font, the date
    // 155, every other column 77.
    for (const ExportColumn& column : statisticsExportColumns()) {
        if (column.field == columns::fio)
            list.push_back({column.field, column.title, 200, Qt::AlignLeft, appstyle::tahoma(11, true), cell});
        else if (column.field == columns::date)
            list.push_back({column.field, column.title, 155, Qt::AlignCenter, appstyle::tahoma(13, true), cell});
        else
            list.push_back({column.field, column.title, 77, Qt::AlignCenter, appstyle::tahoma(13, true), cell});
    }
    return list;
}

} // namespace

Form7::Form7(QWidget* parent) : ToolWindow(QStringLiteral("Результаты"), 1107, 604, 11, parent)
{
    setObjectName(QStringLiteral("Form7"));
    sPanel2 = controls::panel(this, "sPanel2", {0, 0, width(), 73});
    sPanel2->setFont(appstyle::tahoma(13));
    sEdit1 = controls::lineEdit(sPanel2, "sEdit1", {13, 48, 201, 24});
    sBitBtn2 = controls::button(sPanel2, "sBitBtn2", QStringLiteral("График"), {916, 12, 75, 25});
    connectGuarded(sEdit1, &QLineEdit::textChanged, this, &Form7::sEdit1Change);
    connectGuarded(sBitBtn2, &QPushButton::clicked, this, &Form7::sBitBtn2Click);
    sBitBtn3 = new DocumentButton(sPanel2, QStringLiteral("sBitBtn3"), QStringLiteral("Отчёт…"), {820, 12, 90, 25});
    sBitBtn3->setSource([this] { return reportOfSelected(); });
    sBitBtn4 = controls::button(sPanel2, "sBitBtn4", QStringLiteral("Экспорт…"), {1000, 12, 90, 25});
    connectGuarded(sBitBtn4, &QPushButton::clicked, this, &Form7::sBitBtn4Click);
    // The buttons in the order they stand in: "Отчёт…", "График", "Экспорт…".
    setTabOrder(sEdit1, sBitBtn3);
    // The filter box comes first, so the tab chain runs from it through the buttons from left to
    // right.
    setTabOrder(sBitBtn3, sBitBtn2);
    setTabOrder(sBitBtn2, sBitBtn4);

    sDBGrid1 = new ResultGrid(*refs::DataModule2->DataSource5, statisticsColumns(), this);
    // 73 + 376 = 449, where the legend begins.
    sDBGrid1->setGeometry(0, 73, width(), 376);
    sPanel1 = new BandLegend(this);
    sPanel1->setGeometry(0, 449, width(), height() - 449);
}

void Form7::open()
{
    // Run again at each open, so results stored since the last one appear.
    refs::DataModule2->ADOQuery8->requery();
    exec();
}

void Form7::sEdit1Change()
{
    // Runs on every keystroke, so the rows narrow as the name is typed.
    refs::DataModule2->ADOQuery8->applyFilter(filters::nameContains(sEdit1->text()));
}

void Form7::sBitBtn2Click()
{
    // Grid column 2 is read as s1 and the next eight as s2 … s9.
    refs::Form8->showResult(*sDBGrid1, 2);
}

void Form7::sBitBtn4Click()
{
    // The filter text goes along with the rows.
    exportGrid(*this, *sDBGrid1, sEdit1->text());
}

std::optional<PagedDocument> Form7::reportOfSelected()
{
    const Query& all = sDBGrid1->query();
    if (all.currentRow() < 0) {
        Dialogs::notify(this, QStringLiteral("Нет результата для отчёта."));
        return std::nullopt;
    }
    // Unlike the own results window, the stored result is used as read from the row, with no name
    // set afterwards.
    return reportDocument(loadReport(*refs::DataModule2->ADOConnection1, storedResultAt(all, all.currentRow())));
}
