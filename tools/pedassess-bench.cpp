// pedassess-bench: how long the program's heavier steps take, on real windows.
//   pedassess-bench mainwindow [RUNS]        build the main window with its 403 options
//   pedassess-bench statistics FILE [RUNS]   start-up, opening the statistics window and
//                                            filter keystrokes over the results in FILE
//                                            (made by: pedassess-db demo --teachers N --results M)
// Run it with QT_QPA_PLATFORM=offscreen where no display is at hand.

#include "app/Unit1.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/dbsettings.h"
#include "kit/appstyle.h"
#include "results/Unit7.h"
#include "results/resultgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <memory>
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

void statistics(const QString& file, int runs)
{
    std::unique_ptr<Program> program;
    measure(QStringLiteral("start-up (database, every window)"), 1,
            [&] { program = std::make_unique<Program>(file, dbsettings::databasePassword()); });
    Form7& window = *refs::Form7;
    Query& all = *refs::DataModule2->ADOQuery8;
    QTextStream(stdout) << "results listed: " << all.recordCount() << "\n";
    window.show();
    QApplication::processEvents();
    measure(QStringLiteral("statistics window opened (requery and repaint)"), runs, [&] {
        all.requery();
        QApplication::processEvents();
    });
    const QString typed = QStringLiteral("Ива");
    measure(QStringLiteral("filter keystroke (3 letters typed, then erased)"), runs, [&] {
        for (int i = 1; i <= typed.size(); ++i) {
            window.sEdit1->setText(typed.left(i));
            QApplication::processEvents();
        }
        window.sEdit1->clear();
        QApplication::processEvents();
    });
    QTextStream(stdout) << "(each keystroke is one of the 4 changes above)\n";
    measure(QStringLiteral("sort by a title click (s3)"), runs, [&] {
        window.sDBGrid1->sDBGrid1TitleClick(4);
        QApplication::processEvents();
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    appstyle::apply(app);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("mainwindow")) {
        mainWindow(args.value(1, QStringLiteral("10")).toInt());
        return 0;
    }
    if (args.value(0) == QLatin1String("statistics") && args.size() >= 2) {
        statistics(args.at(1), args.value(2, QStringLiteral("5")).toInt());
        return 0;
    }
    QTextStream(stderr) << "Использование: pedassess-bench mainwindow [ПРОГОНОВ] | statistics ФАЙЛ [ПРОГОНОВ]\n";
    return 2;
}
