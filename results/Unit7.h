#pragma once

#include "kit/toolwindow.h"

#include <optional>

class BandLegend;
class DocumentButton;
struct PagedDocument;
class QFrame;
class QLineEdit;
class QPushButton;
class ResultGrid;

// The statistics window: everybody's results, narrowed by a part of the name.
class Form7 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form7(QWidget* parent = nullptr);

    // The top bar.
    QFrame* sPanel2;
    // The name filter.
    QLineEdit* sEdit1;
    // "График": the chart of the selected result.
    QPushButton* sBitBtn2;
    // "Экспорт…": the rows shown, as an Excel workbook or CSV.
    QPushButton* sBitBtn4;
    // "Отчёт…": the report of the selected result, as PDF or on a printer.
    DocumentButton* sBitBtn3;
    // Everybody's results.
    ResultGrid* sDBGrid1;
    // The band legend.
    BandLegend* sPanel1;

    // Runs the query again and shows the window modally.
    void open();
    // Applies the name filter for the box's text.
    void sEdit1Change();
    void sBitBtn2Click();
    void sBitBtn4Click();
    // The report of the selected result; says so when there is none.
    std::optional<PagedDocument> reportOfSelected();
};
