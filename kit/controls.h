#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Small makers for the windows' fixed-position controls: each control gets its object name
// (the member's name) and its place in the parent in one call.
namespace controls {

// A flat panel with a thin frame.
QFrame* panel(QWidget* parent, const QString& name, const QRect& geometry);
// A push button with a caption.
QPushButton* button(QWidget* parent, const QString& name, const QString& text, const QRect& geometry);
// A one-line text field.
QLineEdit* lineEdit(QWidget* parent, const QString& name, const QRect& geometry);
// A label showing its text as plain text, as wide as the text; the parent's font unless one is given.
QLabel* label(QWidget* parent, const QString& name, const QString& text, const QPoint& at,
              const std::optional<QFont>& font = std::nullopt);

} // namespace controls
