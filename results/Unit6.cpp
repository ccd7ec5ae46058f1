/*
 * Shows the logged-in user's stored results in a grid over ADOQuery7, with a band legend below and
 * a bar of buttons above. open sets the user's id as the query's parameter and runs it before
 * showing the window modally. Opening the query also fills the dynamics chart, because Form9 is
 * bound to that query's opened signal. The chart, export and report actions all read the grid's
 * rows. The report is built only when its button asks for it, through the source lambda.
 */
#include "results/Unit6.h"

#include "data/Unit2.h"
#include "data/statements.h"
#include "kit/appstyle.h"
#include "kit/controls.h"
#include "kit/dialogs.h"
#include "kit/documentbutton.h"
#include "kit/handler.h"
#include "kit/refs.h"
#include "results/Unit8.h"
#include "results/Unit9.h"
#include "results/gridexport.h"
#include "results/report.h"
#include "results/resultgrid.h"

#include <QPushButton>

namespace {

// The date, then s1 … s9 in percent: ten columns, 250 + 9 × 90 pixels wide.
std::vector<GridColumn> ownResultColumns()
{
    const QFont title = appstyle::tahoma(13, true);
    const QFont cell = appstyle::tahoma(13);
    std::vector<GridColumn> list{
        {columns::date, QStringLiteral("Дата тестирования"), 250, Qt::AlignCenter, title, cell}};
    for (int s = 1; s <= 9; ++s)
        list.push_back({columns::section(s - 1), QStringLiteral("s%1 (%)").arg(s), 90, Qt::AlignCenter, title, cell});
    return list;
}

} // namespace

Form6::Form6(QWidget* parent) : ToolWindow(QStringLiteral("Результаты"), 1109, 628, 11, parent)
{
    setObjectName(QStringLiteral("Form6"));
    sPanel2 = controls::panel(this, "sPanel2", {0, 0, width(), 41});
    sBitBtn1 = controls::button(sPanel2, "sBitBtn1", QStringLiteral("График"), {16, 10, 75, 25});
    sBitBtn2 = controls::button(sPanel2, "sBitBtn2", QStringLiteral("График (динамика)"), {120, 10, 129, 25});
    connectGuarded(sBitBtn1, &QPushButton::clicked, this, &Form6::sBitBtn1Click);
    connectGuarded(sBitBtn2, &QPushButton::clicked, this, &Form6::sBitBtn2Click);
    sBitBtn3 = new DocumentButton(sPanel2, QStringLiteral("sBitBtn3"), QStringLiteral("Отчёт…"), {272, 10, 90, 25});
    sBitBtn3->setSource([this] { return reportOfSelected(); });
    sBitBtn4 = controls::button(sPanel2, "sBitBtn4", QStringLiteral("Экспорт…"), {376, 10, 90, 25});
    connectGuarded(sBitBtn4, &QPushButton::clicked, this, &Form6::sBitBtn4Click);

    sDBGrid1 = new ResultGrid(*refs::DataModule2->DataSource4, ownResultColumns(), this);
    // The grid ends at 450, where the legend starts and runs to the bottom.
    sDBGrid1->setGeometry(0, 41, width(), 409);
    sPanel1 = new BandLegend(this);
    sPanel1->setGeometry(0, 450, width(), height() - 450);
}

void Form6::open()
{
    Query& own = *refs::DataModule2->ADOQuery7;
    // The parameter is set before open, so the rows are those of the current user.
    own.setParams(params::user(refs::CurrentUser().field(columns::id)));
    own.open();
    exec();
}

void Form6::sBitBtn1Click()
{
    // Grid column 1 is s1, since column 0 holds the date.
    refs::Form8->showResult(*sDBGrid1, 1);
}

void Form6::sBitBtn2Click()
{
    // Nothing to load here: the dynamics chart was filled when open ran the query.
    refs::Form9->exec();
}

void Form6::sBitBtn4Click()
{
    // No filter text goes along, as this grid has no name filter.
    exportGrid(*this, *sDBGrid1, {});
}

std::optional<PagedDocument> Form6::reportOfSelected()
{
    const Query& own = sDBGrid1->query();
    // A negative row means no row is selected, or the grid is empty.
    if (own.currentRow() < 0) {
        Dialogs::notify(this, QStringLiteral("Нет результата для отчёта."));
        return std::nullopt;
    }
    StoredResult result = storedResultAt(own, own.currentRow());
    // This grid has no name column, so the name comes from the current user.
    result.fio = refs::CurrentUser().fieldText(columns::fio);
    return reportDocument(loadReport(*refs::DataModule2->ADOConnection1, result));
}
