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
#include "results/report.h"
#include "results/resultgrid.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

std::vector<GridColumn> statisticsColumns()
{
    const QFont cell = appstyle::tahoma(13);
    std::vector<GridColumn> list{
        {columns::fio, QStringLiteral("ФИО"), 200, Qt::AlignLeft, appstyle::tahoma(11, true), cell},
        {columns::date, QStringLiteral("Дата тестирования"), 155, Qt::AlignCenter, appstyle::tahoma(13, true), cell}};
    for (int s = 1; s <= 9; ++s)
        list.push_back({columns::section(s - 1), QStringLiteral("s%1 (%)").arg(s), 77, Qt::AlignCenter,
                        appstyle::tahoma(13, true), cell});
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
    sBitBtn3 = new DocumentButton(sPanel2, QStringLiteral("sBitBtn3"), QStringLiteral("Отчёт…"), {1000, 12, 90, 25});
    sBitBtn3->setSource([this] { return reportOfSelected(); });

    sDBGrid1 = new ResultGrid(*refs::DataModule2->DataSource5, statisticsColumns(), this);
    sDBGrid1->setGeometry(0, 73, width(), 376);
    sPanel1 = new BandLegend(this);
    sPanel1->setGeometry(0, 449, width(), height() - 449);
}

void Form7::open()
{
    refs::DataModule2->ADOQuery8->requery();
    exec();
}

void Form7::sEdit1Change()
{
    // The conditions, each followed by " and ", then the last " and " cut off. The data
    // layer takes the text between "('%" and "%')" literally.
    const QString text = sEdit1->text();
    QString expression;
    if (!text.isEmpty())
        expression += QStringLiteral("[fio] like ('%") + text + QStringLiteral("%') and ");
    expression.chop(5);
    Query& all = *refs::DataModule2->ADOQuery8;
    all.applyFilter(expression);
}

void Form7::sBitBtn2Click()
{
    refs::Form8->showResult(*sDBGrid1, 2);
}

std::optional<PagedDocument> Form7::reportOfSelected()
{
    const Query& all = sDBGrid1->query();
    if (all.currentRow() < 0) {
        Dialogs::notify(this, QStringLiteral("Нет результата для отчёта."));
        return std::nullopt;
    }
    return reportDocument(loadReport(*refs::DataModule2->ADOConnection1, storedResultAt(all, all.currentRow())));
}
