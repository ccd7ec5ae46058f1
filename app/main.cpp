#include "app/program.h"
#include "data/passwords.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Whether Qt has somewhere to show the windows: an X11 or Wayland session, or a platform
// chosen explicitly (QT_QPA_PLATFORM or -platform on the command line).
bool hasGraphicalSession(int argc, char** argv)
{
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    passwords::keepOutOfCoreFiles(); // before anything reads a key or a password
    if (!hasGraphicalSession(argc, argv)) {
        std::fputs("Программе нужен графический сеанс, а его нет (не заданы DISPLAY, WAYLAND_DISPLAY и "
                   "QT_QPA_PLATFORM).\n"
                   "Запустите программу с рабочего стола или из терминала на рабочем столе; для проверки — "
                   "на виртуальном экране, например: xvfb-run -a ./pedassess\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    return runProgram(app);
}
