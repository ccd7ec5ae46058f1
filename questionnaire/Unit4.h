#pragma once

#include "kit/toolwindow.h"

#include <array>

class DocumentButton;
class QLabel;
class QPushButton;

// The result window: points and verdicts of one finished questionnaire, block totals.
// Any close of it ends the program.
class Form4 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form4(QWidget* parent = nullptr);

    // Points cells of s1..s9 (Label16, Label17, Label18, Label21, Label20, Label19, Label24,
    // Label23, Label22).
    std::array<QLabel*, 9> sectionPoints{};
    // Verdict cells of s1..s9 (Label40, Label41, Label42, Label45, Label44, Label43, Label48,
    // Label47, Label46).
    std::array<QLabel*, 9> sectionVerdicts{};
    // Totals of blocks I..III (Label13, Label14, Label15).
    std::array<QLabel*, 3> blockTotals{};
    // "Завершить тестирование".
    QPushButton* sBitBtn1;
    // "Отчёт…": the report of the result shown, as PDF or on a printer; the finish action
    // tells it where the result is.
    DocumentButton* sBitBtn2;

    void setSectionPoints(int section, int points);
    void setSectionVerdict(int section, const QString& text);
    void setBlockTotal(int block, int points);

    void sBitBtn1Click();
    // Asks the application to end and lets the window close.
    void FormCloseQuery();

    // Every way of closing (the button, the title bar, Escape) comes here.
    void reject() override;
};
