/*
 * Builds the page of one section: for each item a framed box with a bold title, then one OptionRow
 * per answer option, each row pairing a check box with an OptionCaption. OptionCaption keeps its
 * own QTextLayout in step with the label's text and font through sync. layOut lays that text out
 * for a width and caches the result by width, so heightForWidth, lineStarts, firstLetterX and
 * paintEvent share one layout. OptionRow turns a click anywhere on it into a toggle of its box,
 * and watches the box's focus to draw its frame. SectionPage collects the boxes in page order,
 * which is the order ticks reports.
 */
#include "questionnaire/sectionpage.h"

#include "kit/appstyle.h"
#include "model/catalogue.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace {
// Lines of a caption stand this many font heights apart: Tahoma's own spacing leaves the
// lines of a 16 pixel text 15 pixels apart, nearly touching.
constexpr qreal kLineHeight = 1.3;

// Counts the whitespace characters at the start: "  ab" gives 2, and an empty or all-blank text
// gives its whole length.
qsizetype leadingBlanks(const QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isSpace())
        ++n;
    return n;
}
} // namespace

OptionCaption::OptionCaption(const QString& text, QWidget* parent) : QLabel(parent)
{
    // Plain text, so the characters the label holds are the ones the own layout draws, with no
    // markup interpreted.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    QTextOption option;
    // A word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setTextOption(option);
}

int OptionCaption::linePitch() const
{
    // A font height of 20 gives qRound(26.0), a pitch of 26.
    return qRound(kLineHeight * fontMetrics().height());
}

void OptionCaption::sync() const
{
    // Nothing changed, so the cached layout stays valid.
    if (layout_.text() == text() && layout_.font() == font())
        return;
    layout_.setText(text());
    layout_.setFont(font());
    // -1 matches no width, since layOut never uses a width below 1, so the next layOut redoes the
    // lines.
    laidOutWidth_ = -1;
    // At least 1, so the division in sizeHint never divides by zero, even for an empty text.
    naturalWidth_ = qMax(1, fontMetrics().horizontalAdvance(text()));
}

int OptionCaption::layOut(int width) const
{
    sync();
    // A zero or negative width, as a hidden widget may report, still lays out as one pixel.
    width = qMax(width, 1);
    if (width == laidOutWidth_)
        return lines_;
    const int pitch = linePitch();
    // With a height of 20 and a pitch of 26, each line is moved down by 3.
    const int top = (pitch - fontMetrics().height()) / 2; // the leading, split above and below
    const qsizetype blanks = leadingBlanks(text());
    qreal indent = 0;
    lines_ = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        // The first line starts at 0 with its blanks included; later lines start at the indent
        // measured on the first line.
        const qreal x = lines_ == 0 ? 0 : indent;
        line.setLineWidth(qMax<qreal>(1, width - x));
        line.setPosition(QPointF(x, lines_ * pitch + top));
        // The indent is set only when the first letter falls on the first line, and it is capped
        // at half the width, so later lines keep room for text.
        if (lines_ == 0 && blanks < line.textLength())
            indent = qMin<qreal>(line.cursorToX(int(blanks)), width / 2);
        ++lines_;
    }
    layout_.endLayout();
    // Recorded only once the layout is done, so a second call at this width returns lines_ at
    // once.
    laidOutWidth_ = width;
    return lines_;
}

QList<QPointF> OptionCaption::lineStarts() const
{
    layOut(width());
    QList<QPointF> starts;
    for (int i = 0; i < layout_.lineCount(); ++i)
        starts << layout_.lineAt(i).position();
    return starts;
}

qreal OptionCaption::firstLetterX() const
{
    layOut(width());
    // The x of the first letter includes the blanks before it; 0 when no line was made.
    return layout_.lineCount() > 0 ? layout_.lineAt(0).cursorToX(int(leadingBlanks(text()))) : 0;
}

int OptionCaption::heightForWidth(int width) const
{
    // At least one pitch, so an empty caption still takes one line's height.
    return qMax(1, layOut(width)) * linePitch();
}

QSize OptionCaption::sizeHint() const
{
    // Estimated without laying out, so that the layout at the real width stays cached.
    sync();
    // An estimate from the one-line width: 1200 pixels of text with an 8 pixel average character
    // gives 640 wide and (1200+639)/640 = 2 lines.
    const int width = qMin(naturalWidth_, 80 * fontMetrics().averageCharWidth());
    return {width, (naturalWidth_ + width - 1) / width * linePitch()};
}

QSize OptionCaption::minimumSizeHint() const
{
    return {qMin(sizeHint().width(), 10 * fontMetrics().averageCharWidth()), linePitch()};
}

void OptionCaption::paintEvent(QPaintEvent*)
{
    // Laid out at the current width first, since a resize may have changed the lines.
    layOut(width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout_.draw(&painter, QPointF(0, 0));
}

OptionRow::OptionRow(const QString& caption, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    // The side margins are the room the focus frame is drawn in.
    layout->setContentsMargins(kFramePadding, 1, kFramePadding, 1);
    layout->setSpacing(5);
    box_ = new QCheckBox(this);
    caption_ = new OptionCaption(caption, this);
    // As tall as the caption's first line: the style centres the indicator on that line.
    box_->setFixedHeight(caption_->linePitch());
    // The box's focus changes don't repaint the row by themselves; the filter does.
    box_->installEventFilter(this);
    // AlignTop keeps the box beside the first line when the caption wraps; stretch 1 gives the
    // caption the rest of the width.
    layout->addWidget(box_, 0, Qt::AlignTop);
    layout->addWidget(caption_, 1);
}

bool OptionRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void OptionRow::paintEvent(QPaintEvent*)
{
    // Without focus the row draws nothing of its own.
    if (!box_->hasFocus())
        return;
    // The 13 pixel box alone shows the focus too faintly: the whole row is framed.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor tint = accent;
    tint.setAlpha(24);
    painter.setPen(QPen(accent, 1));
    painter.setBrush(tint);
    // Moved in by half a pixel, so the 1 pixel pen falls on whole pixels inside the row.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void OptionRow::mousePressEvent(QMouseEvent* event)
{
    // Taken here so the press doesn't go on to the parent frame; the toggle waits for the release.
    event->accept();
}

void OptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left button released inside the row toggles, so dragging out before release cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        box_->toggle();
        // The focus moves to the clicked row, so its frame follows the mouse as well as the
        // keyboard.
        box_->setFocus(Qt::MouseFocusReason);
    }
    event->accept();
}

SectionPage::SectionPage(const Section& section, QWidget* parent) : QWidget(parent)
{
    // Rows and captions take this font from the page; titles set a bold one of their own.
    setFont(appstyle::tahoma(16));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // Titles and check boxes stand 10 pixels in from the frame; the rows' focus frames
    // take part of that.
    constexpr int inset = 10 - OptionRow::kFramePadding;
    for (const CompetenceItem& item : section.items) {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* itemLayout = new QVBoxLayout(frame);
        itemLayout->setContentsMargins(inset, 6, inset, 8);
        itemLayout->setSpacing(2);
        auto* title = new QLabel(frame);
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setFont(appstyle::tahoma(16, true));
        title->setContentsMargins(OptionRow::kFramePadding, 0, OptionRow::kFramePadding, 0);
        title->setText(item.title);
        itemLayout->addWidget(title);
        for (const AnswerOption& option : item.options) {
            auto* row = new OptionRow(option.text, frame);
            itemLayout->addWidget(row);
            // Item by item, option by option: the order ticks reports. The frames own the boxes,
            // so the pointers stay valid as long as the page.
            options_.push_back(row->box());
        }
        page->addWidget(frame);
    }
    // The stretch keeps the frames at the top when the page is taller than they are.
    page->addStretch(1);
}

void SectionPage::focusFirstOption()
{
    // A section with no options leaves the focus where it is.
    if (!options_.empty())
        options_.front()->setFocus();
}

std::vector<bool> SectionPage::ticks() const
{
    std::vector<bool> flags;
    flags.reserve(options_.size());
    for (const QCheckBox* box : options_)
        flags.push_back(box->isChecked());
    return flags;
}
