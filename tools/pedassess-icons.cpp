// pedassess-icons FOLDER SIZE...: the program's emblem as FOLDER/SIZExSIZE/pedassess.png, for
// the icon theme the menu entry uses. Run at build time on the offscreen platform.

#include "kit/logo.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        QTextStream(stderr) << "Использование: pedassess-icons ПАПКА РАЗМЕР...\n";
        return 2;
    }
    for (const QString& size : args.mid(1)) {
        const QString folder = QStringLiteral("%1/%2x%2").arg(args.first(), size);
        const QString file = folder + QStringLiteral("/pedassess.png");
        if (!QDir().mkpath(folder) || !makeLogo(size.toInt()).save(file, "PNG")) {
            QTextStream(stderr) << "Не удалось записать " << file << "\n";
            return 1;
        }
    }
    return 0;
}
