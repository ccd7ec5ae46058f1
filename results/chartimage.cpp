/*
 * Asks for a file name, renders the widget with grab and writes it as a JPEG at quality 90 through
 * a SafeFile. A cancelled dialog writes nothing.
 */
#include "results/chartimage.h"

#include "data/safefile.h"
#include "kit/dialogs.h"

#include <QImageWriter>
#include <QWidget>

void saveChartAsJpeg(QWidget& chart)
{
    const QString name =
        Dialogs::saveFileName(&chart, QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("jpg"));
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    safefile::SafeFile file(name);
    QImageWriter writer(&file, "jpg");
    writer.setQuality(90);
    const bool written = writer.write(chart.grab().toImage());
    file.throwIfFailed(); // the disk's failure, when there was one, is the real cause
    if (!written)
        throw safefile::Error(safefile::Error::Cause::Other, name, writer.errorString());
    // Reached only when neither the disk nor the writer failed.
    file.commit();
}
