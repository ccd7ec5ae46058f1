#pragma once

class QWidget;

// "Сохранить" of the chart windows: asks for a file name and writes the chart, as it is on
// screen and at its size, as a JPEG image. ".jpg" is added unless the name ends in it.
// Throws std::runtime_error with the reason when the file cannot be written.
void saveChartAsJpeg(QWidget& chart);
