// pedassess-bench: how long the program's heavier steps take, on real windows.
//   pedassess-bench mainwindow [RUNS]        build the main window with its 403 options
//   pedassess-bench statistics FILE [RUNS]   start-up, opening the statistics window and
//                                            filter keystrokes over the results in FILE
//                                            (made by: pedassess-db demo --teachers N --results M)
//   pedassess-bench startup FILE PASSWORD [RUNS]
//                                            process start to the login window shown, and
//                                            "Войти" to the main window shown, each beside
//                                            a bare window's time (PASSWORD: the second
//                                            user's in the login list, the teachers' one)
// Run it with QT_QPA_PLATFORM=offscreen where no display is at hand.

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/dbsettings.h"
#include "kit/appstyle.h"
#include "results/Unit7.h"
#include "results/resultgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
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

// The start-up measurement. Each run is a new process of this program, so that process start
// counts; the child prints a line when a window paints for the first time.
constexpr int kTypingPauseMs = 1500; // the user types the password meanwhile

// Watches every widget's first paint and calls back with its object name.
class FirstPaint : public QObject {
public:
    std::function<void(const QString&)> onPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            const QString name = watched->objectName();
            if (!seen_.contains(name)) {
                seen_ << name;
                if (onPaint)
                    onPaint(name);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QStringList seen_;
};

void say(const QString& line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

// The program's own start, login with PASSWORD after a pause, and the main window.
int startupChild(QApplication& app, const QString& file, const QString& password)
{
    FirstPaint watch;
    QElapsedTimer sinceClick;
    watch.onPaint = [&](const QString& name) {
        if (name == QLatin1String("Form3")) {
            say(QStringLiteral("login-shown"));
            QTimer::singleShot(kTypingPauseMs, [password, &sinceClick] {
                refs::Form3->sEdit1->setText(password);
                sinceClick.start();
                refs::Form3->sBitBtn1->click();
            });
        } else if (name == QLatin1String("Form1")) {
            say(QStringLiteral("main-shown %1").arg(double(sinceClick.nsecsElapsed()) / 1e6, 0, 'f', 1));
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        }
    };
    app.installEventFilter(&watch);
    Program program(file, dbsettings::databasePassword());
    if (!program.login())
        return 3;
    return program.run();
}

// A bare window that only shows itself; a pause later, a second one, timed like the login.
int bareChild(QApplication& app)
{
    FirstPaint watch;
    QElapsedTimer sinceClick;
    QWidget first;
    first.setObjectName(QStringLiteral("first"));
    first.resize(466, 552);
    QWidget second;
    second.setObjectName(QStringLiteral("second"));
    second.resize(1018, 760);
    watch.onPaint = [&](const QString& name) {
        if (name == QLatin1String("first")) {
            say(QStringLiteral("login-shown"));
            QTimer::singleShot(kTypingPauseMs, [&] {
                sinceClick.start();
                second.show();
            });
        } else if (name == QLatin1String("second")) {
            say(QStringLiteral("main-shown %1").arg(double(sinceClick.nsecsElapsed()) / 1e6, 0, 'f', 1));
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        }
    };
    app.installEventFilter(&watch);
    first.show();
    return QApplication::exec();
}

struct StartupTimes {
    double shown = -1; // process start to the first window painted
    double main = -1;  // the click to the second window painted
};

StartupTimes runChild(const QStringList& args)
{
    StartupTimes times;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer sinceStart;
    sinceStart.start();
    child.start(QCoreApplication::applicationFilePath(), args);
    while (child.waitForReadyRead(60000)) {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line == QLatin1String("login-shown"))
                times.shown = double(sinceStart.nsecsElapsed()) / 1e6;
            else if (line.startsWith(QLatin1String("main-shown ")))
                times.main = line.mid(11).toDouble();
        }
        if (times.main >= 0)
            break;
    }
    child.waitForFinished(10000);
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void startup(const QString& file, const QString& password, int runs)
{
    std::vector<double> shown, main, bareShown, bareMain;
    for (int i = 0; i < runs; ++i) {
        const StartupTimes program = runChild({QStringLiteral("startup-child"), file, password});
        const StartupTimes bare = runChild({QStringLiteral("bare-child")});
        shown.push_back(program.shown);
        main.push_back(program.main);
        bareShown.push_back(bare.shown);
        bareMain.push_back(bare.main);
    }
    const auto row = [](const QString& name, double time, double floor) {
        QTextStream(stdout) << name << ": " << QString::number(time, 'f', 1) << " ms, bare window "
                            << QString::number(floor, 'f', 1) << " ms, ratio " << QString::number(time / floor, 'f', 2)
                            << "\n";
    };
    QTextStream(stdout) << file << " (median of " << runs << " runs)\n";
    row(QStringLiteral("start -> login window shown"), median(shown), median(bareShown));
    row(QStringLiteral("\"Войти\" -> main window shown"), median(main), median(bareMain));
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
    if (args.value(0) == QLatin1String("startup") && args.size() >= 3) {
        startup(args.at(1), args.at(2), args.value(3, QStringLiteral("5")).toInt());
        return 0;
    }
    if (args.value(0) == QLatin1String("startup-child") && args.size() >= 3)
        return startupChild(app, args.at(1), args.at(2));
    if (args.value(0) == QLatin1String("bare-child"))
        return bareChild(app);
    QTextStream(stderr) << "Использование: pedassess-bench mainwindow [ПРОГОНОВ] | statistics ФАЙЛ [ПРОГОНОВ]"
                           " | startup ФАЙЛ ПАРОЛЬ [ПРОГОНОВ]\n";
    return 2;
}
