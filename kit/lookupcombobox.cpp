#include "kit/lookupcombobox.h"

#include <QElapsedTimer>
#include <QKeyEvent>

LookupComboBox::LookupComboBox(QWidget* parent) : QComboBox(parent)
{
    clock = [timer = std::make_shared<QElapsedTimer>()] {
        if (!timer->isValid())
            timer->start();
        return timer->elapsed();
    };
}

void LookupComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Escape) {
        typed_.clear();
        event->accept();
        return;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint() || event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier)) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const qint64 now = clock();
    if (!lastKey_ || now - *lastKey_ > kPauseMs)
        typed_.clear();
    lastKey_ = now;
    typed_ += text;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(typed_, Qt::CaseInsensitive)) {
            setCurrentIndex(i);
            break;
        }
    }
    event->accept();
}
