// pedassess-db: creates database files for the program.
//   pedassess-db init [--file F] [--admin NAME] [--generate-password]
// The administrator's name and password are asked on the terminal, or read as two lines
// from standard input when it is not a terminal.

#include "data/database.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/passwords.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

QString readLine(const QString& prompt, bool secret)
{
    const bool terminal = isatty(STDIN_FILENO);
    if (terminal) {
        err() << prompt << Qt::flush;
    }
    termios saved{};
    if (terminal && secret) {
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    static QTextStream in(stdin);
    QString line = in.readLine();
    if (terminal && secret) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        err() << "\n";
    }
    return line;
}

QString generatePassword()
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < 12; ++i)
        password += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return password;
}

struct Options {
    QString command;
    QString file = dbsettings::databaseFile();
    QString admin;
    bool generatePassword = false;
};

int usage()
{
    err() << "Использование: pedassess-db init [--file ФАЙЛ] [--admin ФИО] [--generate-password]\n";
    return 2;
}

int init(const Options& options)
{
    QString name = options.admin;
    if (name.isEmpty())
        name = readLine(QStringLiteral("ФИО администратора: "), false);
    if (name.isEmpty()) {
        err() << "ФИО администратора не может быть пустым.\n";
        return 1;
    }
    QString password;
    if (options.generatePassword) {
        password = generatePassword();
    } else {
        password = readLine(QStringLiteral("Пароль администратора: "), true);
        if (isatty(STDIN_FILENO) && readLine(QStringLiteral("Повторите пароль: "), true) != password) {
            err() << "Пароли не совпадают.\n";
            return 1;
        }
    }
    if (password.isEmpty()) {
        err() << "Пароль администратора не может быть пустым.\n";
        return 1;
    }

    auto connection = SqliteConnection::open(options.file, dbsettings::databasePassword(),
                                             SqliteConnection::Mode::CreateNew);
    schema::createTables(*connection);
    connection->execute(QStringLiteral("insert into users (fio,id_dolg,pass,id_rol) values (:fio,1,:pass,2)"),
                        {{QStringLiteral("fio"), name}, {QStringLiteral("pass"), passwords::hash(password)}});

    out() << "Создан файл базы данных " << options.file << "\n";
    out() << "Администратор: " << name << "\n";
    if (options.generatePassword)
        out() << "Пароль: " << password << "\n(запишите его: он показан один раз)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Options options;
    if (args.isEmpty())
        return usage();
    options.command = args.takeFirst();
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--file") && !args.isEmpty())
            options.file = args.takeFirst();
        else if (arg == QLatin1String("--admin") && !args.isEmpty())
            options.admin = args.takeFirst();
        else if (arg == QLatin1String("--generate-password"))
            options.generatePassword = true;
        else
            return usage();
    }
    try {
        if (options.command == QLatin1String("init"))
            return init(options);
        return usage();
    } catch (const DbError& e) {
        err() << e.text() << "\n";
        return 1;
    }
}
