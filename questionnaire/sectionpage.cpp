#include "questionnaire/sectionpage.h"

#include "kit/appstyle.h"
#include "model/catalogue.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

OptionRow::OptionRow(const QString& caption, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(4);
    box_ = new QCheckBox(this);
    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setWordWrap(true);
    caption_->setText(caption);
    layout->addWidget(box_, 0, Qt::AlignTop);
    layout->addWidget(caption_, 1);
}

void OptionRow::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void OptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        box_->toggle();
    event->accept();
}

SectionPage::SectionPage(const Section& section, QWidget* parent) : QWidget(parent)
{
    setFont(appstyle::tahoma(16));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    for (const CompetenceItem& item : section.items) {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* itemLayout = new QVBoxLayout(frame);
        itemLayout->setContentsMargins(10, 6, 10, 8);
        itemLayout->setSpacing(2);
        auto* title = new QLabel(frame);
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setFont(appstyle::tahoma(16, true));
        title->setText(item.title);
        itemLayout->addWidget(title);
        for (const AnswerOption& option : item.options) {
            auto* row = new OptionRow(option.text, frame);
            itemLayout->addWidget(row);
            options_.push_back(row->box());
        }
        page->addWidget(frame);
    }
    page->addStretch(1);
}

std::vector<bool> SectionPage::ticks() const
{
    std::vector<bool> flags;
    flags.reserve(options_.size());
    for (const QCheckBox* box : options_)
        flags.push_back(box->isChecked());
    return flags;
}
