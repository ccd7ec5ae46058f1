#pragma once

class QWidget;

// "Сохранить" of the chart windows: asks for a file name and writes the chart, as it is on
// screen and at its size, as a JPEG image. ".jpg" is added unless the name ends in it.
// Throws std::runtime_error when the file cannot be written: what to do, then on the next
// line the reason the system gave.
void saveChartAsJpeg(QWidget& chart);
