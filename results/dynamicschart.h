#pragma once

#include <QWidget>
#include <array>
#include <vector>

// The chart of a teacher's results over time: record n stands at position n of the bottom
// axis as nine bars one behind the other in depth, s1 (a cylinder) in front and s9 at the back,
// each bar marked with its value. Painted by hand so it looks the same on every platform.
class DynamicsChart : public QWidget {
    Q_OBJECT
public:
    explicit DynamicsChart(QWidget* parent = nullptr);

    using Record = std::array<int, 9>;            // s1..s9 of one result
    void setRecords(std::vector<Record> records); // position n = records[n]; repaints
    const std::vector<Record>& records() const;
    void clear(); // no records

    QSize sizeHint() const override;

    // Where things land at the current size (series 0 is s1); empty rectangles when absent.
    QRectF barRect(int series, int position) const;  // front face of the bar's box
    QRectF markRect(int series, int position) const; // value mark; empty when left out
    QRectF titleRect() const;
    QRectF legendRect() const;
    int axisMaximum() const; // top of the value axis: 100, or the largest value rounded up to 10

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Record> records_;
};
