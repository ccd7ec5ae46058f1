// pedassess-bench: how long the program's heavier steps take, on real windows.
//   pedassess-bench mainwindow [RUNS]   build the main window with its 403 options
// Run it with QT_QPA_PLATFORM=offscreen where no display is at hand.

#include "app/Unit1.h"
#include "app/appstyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Runs a step several times and prints the median and the slowest run in milliseconds.
void measure(const QString& name, int runs, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    QTextStream(stdout) << name << ": median " << QString::number(times[times.size() / 2], 'f', 1) << " ms, slowest "
                        << QString::number(times.back(), 'f', 1) << " ms over " << runs << " runs\n";
}

void mainWindow(int runs)
{
    measure(QStringLiteral("main window built"), runs, [] { Form1 window; });
    measure(QStringLiteral("main window built and shown"), runs, [] {
        Form1 window;
        window.show();
        QApplication::processEvents();
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    appstyle::apply(app);
    const QStringList args = app.arguments().mid(1);
    const int runs = args.value(1, QStringLiteral("10")).toInt();
    if (args.value(0) == QLatin1String("mainwindow")) {
        mainWindow(runs);
        return 0;
    }
    QTextStream(stderr) << "Использование: pedassess-bench mainwindow [ЧИСЛО_ПРОГОНОВ]\n";
    return 2;
}
