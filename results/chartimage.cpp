#include "results/chartimage.h"

#include "kit/dialogs.h"

#include <QImageWriter>
#include <QWidget>
#include <stdexcept>

void saveChartAsJpeg(QWidget& chart)
{
    const QString name =
        Dialogs::saveFileName(&chart, QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("jpg"));
    if (name.isEmpty())
        return;
    QImageWriter writer(name, "jpg");
    writer.setQuality(90);
    if (!writer.write(chart.grab().toImage()))
        throw std::runtime_error(
            QStringLiteral("Не удалось сохранить файл «%1». Проверьте, что папка существует и в неё "
                           "можно записывать, и сохраните снова.\n%2")
                .arg(name, writer.errorString())
                .toStdString());
}
