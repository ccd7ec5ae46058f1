#pragma once

#include "data/database.h"
#include "data/dbsettings.h"
#include "kit/appstyle.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <memory>

class Form3;
class Program;

// The working folder changed for a scope, as a program started from another folder has it.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const QString& dir) : saved_(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~ScopedCurrentDir() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

// An environment variable set for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(name_); }

private:
    const char* name_;
};

// A real database with both tables, filled by the test: a file in a temporary folder, or a
// fresh database on the tests' own PostgreSQL server (PgServer), dropped when it goes.
class TempDatabase {
public:
    static inline const QString kPassword = QStringLiteral("test-key");

    // Files made by today's pedassess-db init keep each result's answers and the ticks of
    // an unfinished questionnaire; older ones do not.
    enum class Made { Today, BeforeDrafts, BeforeAnswers };

    explicit TempDatabase(const QString& password = kPassword, Made made = Made::Today);
    explicit TempDatabase(Connection::Engine engine);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    Connection::Engine engine() const { return engine_; }
    // Where the program finds it: the file or the server.
    DatabaseLocation location() const;
    // The file (SQLite).
    QString path() const { return dir_.filePath(QStringLiteral("baza.dat")); }
    QString folder() const { return dir_.path(); }
    const QString& password() const { return password_; }
    // The database's name and URI (PostgreSQL).
    const QString& name() const { return name_; }
    QString url() const;
    Connection& connection() { return *connection_; }
    // A second connection of its own, as another program has it.
    std::unique_ptr<Connection> connect() const;

    // Adds a user as an older file holds it (pass as given: text, null, or a hash).
    qint64 addUser(const QString& fio, const QVariant& pass, const QVariant& role = 1);
    qint64 addResult(qint64 userId, const QString& dat, const QList<int>& percentages);
    QVariant scalar(const QString& sql, const ParamMap& params = {});

private:
    Connection::Engine engine_ = Connection::Engine::Sqlite;
    QTemporaryDir dir_;
    QString password_;
    QString name_;
    std::unique_ptr<Connection> connection_;
};

// A small tmpfs of the test's own, so that a read-only or full disk is real even for root
// (file modes do not stop root). Unmounted however the test ends.
class Tmpfs {
public:
    Tmpfs(const QString& dir, const QByteArray& size);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const QString& error() const { return error_; }
    bool remount(bool readOnly);

private:
    QByteArray dir_;
    QByteArray options_;
    bool mounted_ = false;
    QString error_;
};

// Writes zeros until the disk refuses; returns the bytes written.
qint64 fillDisk(const QString& file);

// A new database file of the program under `key`, every table made, with one teacher and
// `results` results stored in one transaction; the connection stays open for the caller.
std::unique_ptr<SqliteConnection> makeFileWithResults(const QString& path, const QString& key, int results);

// One run of a command-line program: its exit code (-1 when it did not start or end normally)
// and what it printed.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};
// Changes to the test's environment for a program: a null value takes the variable away.
using Variables = QMap<QString, QString>;
QProcessEnvironment environmentWith(const Variables& variables);
// Runs `program` in `folder` with `args`, the test's environment changed by `variables` and
// `input` on its standard input (then closed); `inChild` runs in the child before the program
// (system calls only: setuid and the like). Waits up to three minutes.
ToolRun runProgram(const QString& program, const QString& folder, const QStringList& args,
                   const Variables& variables = {}, const QString& input = {},
                   const std::function<void()>& inChild = {});
// Fills the disk with `file` and gives back `room` bytes of it (a whole number of pages):
// afterwards exactly `room` bytes are free. False when the disk cannot be brought there.
bool leaveRoom(const QString& file, qint64 room);
Q_DECLARE_METATYPE(Connection::Engine)

// The engine column of a data-driven test: each case runs on an SQLite file and on the server.
QList<Connection::Engine> allEngines();
QString engineName(Connection::Engine engine);
void addEngineColumn();
// One row per engine ("SQLite", "PostgreSQL"), for tests with the engine as their only column.
void addEngineRows();

// Shows the login window of a program, lets `interact` fill it once the window is up,
// and returns what login() returned. The window is closed if the interaction left it open.
bool loginWith(Program& program, const std::function<void(Form3&)>& interact);

// A test program's main: a QApplication with the program's look, then the test object.
// On the offscreen platform the tests see one screen, a 1920 x 1080 desktop unless a test
// names another (tests/screens/NAME.json), or PEDASSESS_TEST_SCREEN does.
void useTestScreen(const char* name = "desktop");
// The tests read and write the program's settings in a folder of their own, never the
// user's, and read the computer's system-wide settings from another (dbsettings::
// systemSettingsFile()); there the daily copy of the database file is off unless a test turns
// it on.
void isolateSettings();

// A key of the program's settings file set for a scope.
class ScopedSetting {
public:
    ScopedSetting(const QString& key, const QVariant& value);
    ~ScopedSetting();
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    QString key_;
    QVariant saved_;
};

#define PEDASSESS_TEST_MAIN(TestClass) PEDASSESS_TEST_MAIN_ON(TestClass, "desktop")
#define PEDASSESS_TEST_MAIN_ON(TestClass, screen)                                                                      \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        useTestScreen(screen);                                                                                         \
        isolateSettings();                                                                                             \
        QApplication app(argc, argv);                                                                                  \
        appstyle::apply(app);                                                                                          \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

class QWidget;
// Types text key by key, Cyrillic included (QTest::keyClicks takes only ASCII).
void typeText(QWidget* widget, const QString& text);

// Every text that accessibility clients (screen readers, automation tools) can read of a
// window: names, descriptions, values and help of every accessible object below it.
QStringList accessibleTexts(QWidget& window);

// Runs `open`, which shows `window` modally and returns when it closes; `whileOpen` runs once
// `window` is the active modal window, and closes it. The test fails when the window never
// opens, or when `whileOpen` leaves it open (it is closed then, so that nothing waits). The
// watch ends with this call: nothing is left to fire in a later test. `window` is looked up
// while waiting, for a window that `open` itself creates.
void withModal(const std::function<QWidget*()>& window, const std::function<void()>& open,
               const std::function<void()>& whileOpen);
void withModal(QWidget* window, const std::function<void()>& open, const std::function<void()>& whileOpen);

class Form1;
// Shows a section's page in the main window and clicks the box of an option (page order).
void tick(Form1& main, int section, int option);

// Starts the program on a database, logs in as a user picked by name and shows the main
// window; the program's end is only counted in `ends`.
std::unique_ptr<Program> startAs(TempDatabase& db, const QString& fio, const QString& password, int* ends = nullptr);
std::unique_ptr<Program> startAs(const DatabaseLocation& location, const QString& fio, const QString& password,
                                 int* ends = nullptr);
// Presses "Завершить"; a result window, if one comes up, is closed. True when it came up.
bool finish(Form1& main);
