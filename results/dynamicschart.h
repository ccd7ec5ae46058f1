#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QWidget>
#include <array>
#include <vector>

class QVariantAnimation;

// The chart of a teacher's results over time: record n stands at position n of the bottom
// axis as nine bars one behind the other in depth, s1 (a cylinder) in front and s9 at the back,
// each bar marked with its value. Painted by hand so it looks the same on every platform.
// The middle button drags the scene, the wheel zooms it around the cursor (animated), a double
// click returns to the start view; title, legend and axis title stay in place.
class DynamicsChart : public QWidget {
    Q_OBJECT
public:
    explicit DynamicsChart(QWidget* parent = nullptr);

    using Record = std::array<int, 9>;            // s1..s9 of one result
    void setRecords(std::vector<Record> records); // position n = records[n]; start view; repaints
    const std::vector<Record>& records() const;
    void clear(); // no records

    QSize sizeHint() const override;

    // Where things land at the current size and view (series 0 is s1); empty when absent.
    QRectF barRect(int series, int position) const;       // front face of the bar's box
    QPolygonF barOutline(int series, int position) const; // front, top and side faces together
    QRectF markRect(int series, int position) const;      // value mark; empty when left out
    QRectF titleRect() const;
    QRectF viewportRect() const; // the scene is drawn only here: clear of title, legend, axis title
    QRectF legendRect() const;
    int axisMaximum() const; // top of the value axis: 100, or the largest value rounded up to 10

    // The view: the scene is scaled by viewScale() about the widget's origin, then shifted by
    // viewOffset(). The start view is 1 and (0, 0).
    QPointF viewOffset() const { return offset_; }
    double viewScale() const { return scale_; }
    void resetView();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void zoomStep(const QVariant& scale);

    std::vector<Record> records_;
    QPointF offset_;
    double scale_ = 1;
    // A zoom in progress: the scene point under zoomAnchor_ stays there while the scale runs
    // from zoomFrom_ (with offset zoomFromOffset_) to the animation's end value.
    QVariantAnimation* zoom_;
    QPointF zoomAnchor_, zoomFromOffset_;
    double zoomFrom_ = 1, zoomTarget_ = 1;
    bool dragging_ = false;
    QPointF dragLast_;
};
