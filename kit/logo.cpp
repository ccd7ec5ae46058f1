/*
 * Paints the program's emblem into a transparent square pixmap of the given side. It draws on a
 * fixed 100 by 100 grid that the painter's scale maps to the real size.
 */
#include "kit/logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap makeLogo(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Example: size 48 scales by 0.48, so the disc's rectangle from 4 to 96 lands at about 1.9 to
    // 46.1 pixels.
    p.scale(size / 100.0, size / 100.0);

    // Disc.
    QLinearGradient disc(0, 0, 100, 100);
    disc.setColorAt(0, QColor(64, 156, 232));
    disc.setColorAt(1, QColor(16, 84, 160));
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.setBrush(disc);
    // The 4-unit margin keeps the 2-unit white rim inside the pixmap.
    p.drawEllipse(QRectF(4, 4, 92, 92));

    // Open book: two pages meeting at the spine.
    p.setPen(QPen(QColor(16, 84, 160), 1.2));
    p.setBrush(QColor(250, 250, 252));
    QPainterPath left;
    // Both pages start and end at the spine, x=50, and mirror each other about it.
    left.moveTo(50, 38);
    left.cubicTo(40, 32, 28, 32, 20, 35);
    left.lineTo(20, 70);
    left.cubicTo(28, 67, 40, 67, 50, 73);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(50, 38);
    right.cubicTo(60, 32, 72, 32, 80, 35);
    right.lineTo(80, 70);
    right.cubicTo(72, 67, 60, 67, 50, 73);
    right.closeSubpath();
    p.drawPath(left);
    p.drawPath(right);

    // Lines of text on the left page.
    p.setPen(QPen(QColor(160, 180, 200), 1.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(25, 44 + i * 6), QPointF(44, 46 + i * 6));

    // Tick on the right page.
    p.setPen(QPen(QColor(40, 170, 90), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(56, 52);
    tick.lineTo(63, 60);
    tick.lineTo(76, 42);
    p.drawPath(tick);
    return pixmap;
}
