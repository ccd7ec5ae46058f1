#pragma once

#include <QLabel>
#include <QTextLayout>
#include <QWidget>
#include <vector>

class QCheckBox;
struct Section;

// The wrapping caption of an option, plain text shown as given, blanks included. Its lines
// stand 1.3 font heights apart, and every line after the first starts under the first letter
// of the first line, past the caption's leading blanks (a hanging indent). A QLabel to the
// outside (text, accessibility); it lays out and draws the text itself, as QLabel cannot set
// a line height.
class OptionCaption : public QLabel {
    Q_OBJECT
public:
    OptionCaption(const QString& text, QWidget* parent);

    // Distance between the tops of two lines.
    int linePitch() const;
    // Where each line's text begins (its left edge and top) at the current width.
    QList<QPointF> lineStarts() const;
    // Where the first letter of the first line begins, past the leading blanks.
    qreal firstLetterX() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Takes up the label's text and font when they changed (QLabel::setText is not virtual).
    void sync() const;
    // Lays the text out for a width unless it already is; returns the number of lines.
    int layOut(int width) const;

    mutable QTextLayout layout_;
    mutable int laidOutWidth_ = -1;
    mutable int lines_ = 0;
    mutable int naturalWidth_ = 1; // the text's width on one line
};

// One option of a page: a check box with a wrapping caption; a click on the caption toggles
// the box too. While the box has the keyboard focus the whole row shows a focus frame.
class OptionRow : public QWidget {
    Q_OBJECT
public:
    OptionRow(const QString& caption, QWidget* parent);

    QCheckBox* box() const { return box_; }
    OptionCaption* caption() const { return caption_; }

    // The room around the box and caption that the focus frame takes.
    static constexpr int kFramePadding = 3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCheckBox* box_;
    OptionCaption* caption_;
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
    // Gives the keyboard focus to the first option (once the window is shown, if hidden).
    void focusFirstOption();

private:
    std::vector<QCheckBox*> options_;
};
