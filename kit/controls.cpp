/*
 * Builds the windows' fixed-position controls. Each maker creates the widget as a child of the
 * given parent, so the parent's object tree owns it, gives it an object name, and places it, all
 * in one call.
 */
#include "kit/controls.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace controls {

QFrame* panel(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setGeometry(geometry);
    return frame;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* push = new QPushButton(text, parent);
    push->setObjectName(name);
    push->setGeometry(geometry);
    return push;
}

QLineEdit* lineEdit(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    return edit;
}

QLabel* label(QWidget* parent, const QString& name, const QString& text, const QPoint& at,
              const std::optional<QFont>& font)
{
    auto* caption = new QLabel(text, parent);
    caption->setObjectName(name);
    // Plain text, so a caption that looks like markup is shown as typed and is not read as rich
    // text.
    caption->setTextFormat(Qt::PlainText);
    if (font)
        caption->setFont(*font);
    caption->move(at);
    // This comes after the font and position are set, so the size fits the text in the font it
    // will be drawn with.
    caption->adjustSize();
    return caption;
}

} // namespace controls
