#pragma once

#include "kit/toolwindow.h"

#include <optional>

class BandLegend;
class DocumentButton;
struct PagedDocument;
class QFrame;
class QPushButton;
class ResultGrid;

// The own results window: the logged-in user's results, newest first, coloured by band.
class Form6 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form6(QWidget* parent = nullptr);

    // The top bar.
    QFrame* sPanel2;
    // "График": the chart of the selected result.
    QPushButton* sBitBtn1;
    // "График (динамика)": the chart of all results.
    QPushButton* sBitBtn2;
    // "Экспорт…": the rows shown, as an Excel workbook or CSV.
    QPushButton* sBitBtn4;
    // "Отчёт…": the report of the selected result, as PDF or on a printer.
    DocumentButton* sBitBtn3;
    // The results, over the own results query.
    ResultGrid* sDBGrid1;
    // The band legend.
    BandLegend* sPanel1;

    // Runs the query anew for the current user and shows the window modally.
    void open();
    void sBitBtn1Click();
    void sBitBtn2Click();
    void sBitBtn4Click();
    // The report of the selected result; says so when there is none.
    std::optional<PagedDocument> reportOfSelected();
};
