#pragma once

#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
struct Section;

// One option of a page: a check box with a wrapping caption; a click on the caption toggles
// the box too.
class OptionRow : public QWidget {
    Q_OBJECT
public:
    OptionRow(const QString& caption, QWidget* parent);

    QCheckBox* box() const { return box_; }
    QLabel* caption() const { return caption_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCheckBox* box_;
    QLabel* caption_;
};

// The page of one section: its items stacked without gaps as framed boxes, each with a
// bold wrapping title and its options. The ticks live as long as the page.
class SectionPage : public QWidget {
    Q_OBJECT
public:
    SectionPage(const Section& section, QWidget* parent = nullptr);

    // The options' check boxes in page order.
    const std::vector<QCheckBox*>& options() const { return options_; }
    // One flag per option in page order.
    std::vector<bool> ticks() const;

private:
    std::vector<QCheckBox*> options_;
};
