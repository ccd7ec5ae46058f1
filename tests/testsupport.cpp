/*
 * Test helpers that build throwaway databases on SQLite files or a shared PostgreSQL server, drive
 * the program's modal login and result windows with simulated input, and stage disk and process
 * conditions. TempDatabase opens a connection and creates tables, and on destruction drops any
 * server database it made. startAs chains loginWith, which relies on withModal's polling timer, to
 * reach a shown main window. isolateSettings should run before any setting is read, because
 * QSettings locates its file from the XDG variables it sets. Tmpfs, fillDisk and leaveRoom produce
 * small or full filesystems, and runProgram runs a tool with a chosen environment and input.
 */
#include "testsupport.h"

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/connect.h"
#include "data/dberror.h"
#include "data/drafts.h"
#include "data/passwords.h"
#include "data/pgconnection.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "kit/lookupcombobox.h"
#include "pgserver.h"
#include "questionnaire/Unit4.h"
#include "questionnaire/sectionpage.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Made controls how much schema exists: BeforeAnswers leaves out both the answers and drafts
// tables, Today creates both, and any other value creates answers but not drafts.
TempDatabase::TempDatabase(const QString& password, Made made) : password_(password)
{
    connection_ = SqliteConnection::open(path(), password_, SqliteConnection::Mode::CreateNew);
    schema::createTables(*connection_);
    if (made != Made::BeforeAnswers)
        answers::createTable(*connection_);
    if (made == Made::Today)
        drafts::createTable(*connection_);
}

// For Postgres, name_ receives a fresh database on the shared server; for SQLite the file at
// path() is opened with kPassword. Either way all three table sets are created.
TempDatabase::TempDatabase(Connection::Engine engine) : engine_(engine), password_(kPassword)
{
    if (engine == Connection::Engine::Postgres) {
        name_ = PgServer::shared().createDatabase();
        connection_ = PgConnection::open(url());
    } else {
        connection_ = SqliteConnection::open(path(), password_, SqliteConnection::Mode::CreateNew);
    }
    schema::createTables(*connection_);
    answers::createTable(*connection_);
    drafts::createTable(*connection_);
}

TempDatabase::~TempDatabase()
{
    // The connection is closed before the drop, since PostgreSQL refuses to drop a database that
    // still has open sessions.
    connection_.reset();
    // name_ stays empty for SQLite databases, so only server databases are dropped.
    if (!name_.isEmpty()) {
        try {
            PgServer::shared().dropDatabase(name_);
        } catch (const DbError&) {
            // a test that stopped the server leaves its database behind; the folder goes anyway
        }
    }
}

QString TempDatabase::url() const
{
    return PgServer::shared().url(name_);
}

DatabaseLocation TempDatabase::location() const
{
    return engine_ == Connection::Engine::Postgres ? DatabaseLocation::ofServer(url())
                                                   : DatabaseLocation::ofFile(path(), password_);
}

std::unique_ptr<Connection> TempDatabase::connect() const
{
    return openConnection(location());
}

QList<Connection::Engine> allEngines()
{
    return {Connection::Engine::Sqlite, Connection::Engine::Postgres};
}

QString engineName(Connection::Engine engine)
{
    return engine == Connection::Engine::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
}

void addEngineColumn()
{
    QTest::addColumn<Connection::Engine>("engine");
}

void addEngineRows()
{
    addEngineColumn();
    // One data row per engine, named "SQLite" and "PostgreSQL", so a data-driven test runs once
    // against each.
    for (const Connection::Engine engine : allEngines())
        QTest::newRow(qPrintable(engineName(engine))) << engine;
}

qint64 TempDatabase::addUser(const QString& fio, const QVariant& pass, const QVariant& role)
{
    connection_->execute(sql::addUserWithRole, params::newUserWithRole(fio, pass, role));
    // The new id is read back as max(id), which holds only while ids grow and nothing else inserts
    // in between.
    return scalar(QStringLiteral("select max(id) from users")).toLongLong();
}

qint64 TempDatabase::addResult(qint64 userId, const QString& dat, const QList<int>& percentages)
{
    SectionPercentages values{};
    // QList::value gives 0 past the end, so short lists are padded with zeros and entries beyond
    // values.size() are ignored; {70, 80} stores 70, 80, then zeros.
    for (size_t s = 0; s < values.size(); ++s)
        values[s] = percentages.value(int(s));
    connection_->execute(sql::storeDatedResult, params::datedResult(userId, values, dat));
    return scalar(QStringLiteral("select max(id) from rez")).toLongLong();
}

QVariant TempDatabase::scalar(const QString& sql, const ParamMap& params)
{
    const Snapshot s = connection_->fetch(sql, params);
    return s.value(0, 0);
}

void useTestScreen(const char* name)
{
    const QByteArray chosen = qgetenv("PEDASSESS_TEST_SCREEN");
    // Only the offscreen platform gets a screen config file; PEDASSESS_TEST_SCREEN overrides name,
    // so name "small" with the variable unset gives ".../small.json".
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + PEDASSESS_TEST_SCREENS + '/'
                                       + (chosen.isEmpty() ? QByteArray(name) : chosen) + ".json");
}

namespace {
QSettings programSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("pedassess"),
                     QStringLiteral("pedassess"));
}
} // namespace

void isolateSettings()
{
    // Static so the folder outlives every test and the XDG variables keep pointing at an existing
    // directory.
    static QTemporaryDir folder; // lives as long as the test program
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("user"))));
    // The computer's own system-wide settings never reach a test.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder.filePath(QStringLiteral("system"))));
    QSettings settings = programSettings();
    // Every test starts with daily backup switched off unless a ScopedSetting turns it on.
    settings.setValue(QStringLiteral("backup/daily"), false);
    settings.sync();
}

ScopedSetting::ScopedSetting(const QString& key, const QVariant& value)
    : key_(key), saved_(programSettings().value(key))
{
    QSettings settings = programSettings();
    settings.setValue(key, value);
    settings.sync();
}

ScopedSetting::~ScopedSetting()
{
    QSettings settings = programSettings();
    if (saved_.isValid())
        settings.setValue(key_, saved_);
    else
        settings.remove(key_);
    settings.sync();
}

bool loginWith(Program& program, const std::function<void(Form3&)>& interact)
{
    bool ok = false;
    // login() opens Form3 modally and blocks; interact runs while it is the active modal window,
    // and closing it here lets login() return without withModal reporting a window left open.
    withModal(
        refs::Form3, [&] { ok = program.login(); },
        [&] {
            Form3& form = *refs::Form3;
            interact(form);
            if (form.isVisible())
                form.close();
        });
    return ok;
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
}

namespace {
void collectAccessibleTexts(QAccessibleInterface* node, QStringList& texts, int depth)
{
    // The depth limit of 32 stops the recursion on very deep or looping accessibility trees.
    if (!node || !node->isValid() || depth > 32)
        return;
    for (const QAccessible::Text kind :
         {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
        if (const QString text = node->text(kind); !text.isEmpty())
            texts << text;
    for (int i = 0; i < node->childCount(); ++i)
        collectAccessibleTexts(node->child(i), texts, depth + 1);
}
} // namespace

QStringList accessibleTexts(QWidget& window)
{
    QStringList texts;
    collectAccessibleTexts(QAccessible::queryAccessibleInterface(&window), texts, 0);
    return texts;
}

// window is a function because the window may not exist until open() creates it. The timer polls
// every 5 ms inside open()'s nested event loop and acts only once that window is the active modal
// widget; it is stopped before whileOpen so the callback cannot run twice.
void withModal(const std::function<QWidget*()>& window, const std::function<void()>& open,
               const std::function<void()>& whileOpen)
{
    bool opened = false;
    QTimer watch; // dies with this call
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* shown = window();
        if (!shown || QApplication::activeModalWidget() != shown)
            return;
        watch.stop();
        opened = true;
        whileOpen();
        if (shown->isVisible()) {
            // After recording the failure the window is closed so open() can return and the test
            // can continue.
            QTest::qFail("the window was left open", __FILE__, __LINE__);
            shown->close();
        }
    });
    watch.start();
    open();
    // If open() returned without the window ever becoming modal, whileOpen never ran and the test
    // fails here.
    if (!opened)
        QTest::qFail("the window did not open", __FILE__, __LINE__);
}

void withModal(QWidget* window, const std::function<void()>& open, const std::function<void()>& whileOpen)
{
    withModal([window] { return window; }, open, whileOpen);
}

void tick(Form1& main, int section, int option)
{
    // Sections come three to a top tab: section 4 selects top page 1 and inner tab 1 of
    // sPageControl3.
    main.sPageControl1->setCurrentIndex(section / 3);
    QTabWidget* aspects[] = {main.sPageControl2, main.sPageControl3, main.sPageControl4};
    aspects[section / 3]->setCurrentIndex(section % 3);
    QCheckBox* box = main.sectionPages[size_t(section)]->options()[size_t(option)];
    // Scrolled into view first so the click at the box's centre lands on the box itself.
    main.sScrollBox[size_t(section)]->ensureWidgetVisible(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
}

std::unique_ptr<Program> startAs(const DatabaseLocation& location, const QString& fio, const QString& password,
                                 int* ends)
{
    auto program = std::make_unique<Program>(location);
    // ends counts how often onEnd fires; a null pointer means the caller does not count.
    program->onEnd = [ends] {
        if (ends)
            ++*ends;
    };
    const bool ok = loginWith(*program, [&](Form3& form) {
        form.sDBLookupComboBox1->setCurrentIndex(form.sDBLookupComboBox1->findText(fio));
        typeText(form.sEdit1, password);
        QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
    });
    // qFatal stops the whole test program, since nothing after a failed login can run.
    if (!ok)
        qFatal("login as %s failed", qPrintable(fio));
    refs::Form1->show();
    if (!QTest::qWaitForWindowExposed(refs::Form1))
        qFatal("main window not shown");
    return program;
}

std::unique_ptr<Program> startAs(TempDatabase& db, const QString& fio, const QString& password, int* ends)
{
    return startAs(db.location(), fio, password, ends);
}

bool finish(Form1& main)
{
    bool shown = false;
    QTimer whileShown;
    whileShown.setSingleShot(true);
    // The zero-delay timer fires on the first event-loop pass after the click, closing Form4 if it
    // is visible by then; the result reports whether it was.
    QObject::connect(&whileShown, &QTimer::timeout, [&] {
        if (refs::Form4 && refs::Form4->isVisible()) {
            shown = true;
            refs::Form4->close();
        }
    });
    whileShown.start(0);
    QTest::mouseClick(main.sBitBtn1, Qt::LeftButton);
    return shown;
}

Tmpfs::Tmpfs(const QString& dir, const QByteArray& size) : dir_(QFile::encodeName(dir)), options_("size=" + size)
{
    // On failure mounted_ stays false and error_ keeps the system's message, so callers can skip
    // the test.
    if (::mount("tmpfs", dir_.constData(), "tmpfs", 0, options_.constData()) == 0)
        mounted_ = true;
    else
        error_ = QString::fromLocal8Bit(std::strerror(errno));
}

Tmpfs::~Tmpfs()
{
    if (mounted_)
        ::umount2(dir_.constData(), MNT_DETACH); // even while a file is still open there
}

bool Tmpfs::remount(bool readOnly)
{
    // The same size option is passed on remount so the limit stays unchanged.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("tmpfs", dir_.constData(), "tmpfs", flags, options_.constData()) == 0;
}

qint64 fillDisk(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    const char zeros[4096] = {};
    qint64 total = 0;
    ssize_t n;
    // Writing stops once write returns 0 or -1, typically when the disk is full; total counts only
    // bytes actually written, partial writes included.
    while ((n = ::write(fd, zeros, sizeof zeros)) > 0)
        total += n;
    ::close(fd);
    return total;
}

bool leaveRoom(const QString& file, qint64 room)
{
    const qint64 filled = fillDisk(file);
    // Truncating to filled - room frees exactly room bytes: filled 1000000 and room 4096 truncate
    // to 995904. statvfs then confirms the space available to unprivileged users equals room
    // exactly, otherwise false.
    if (filled < room || ::truncate(QFile::encodeName(file).constData(), filled - room) != 0)
        return false;
    struct statvfs disk {};
    return ::statvfs(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &disk) == 0
           && qint64(disk.f_bavail) * qint64(disk.f_frsize) == room;
}

QProcessEnvironment environmentWith(const Variables& variables)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        // A null QString removes the variable, while an empty non-null string sets it to empty.
        if (it.value().isNull())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    return env;
}

ToolRun runProgram(const QString& program, const QString& folder, const QStringList& args, const Variables& variables,
                   const QString& input, const std::function<void()>& inChild)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environmentWith(variables));
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(program, args);
    // An empty ToolRun signals that the tool failed to start, ran past 180 seconds or did not exit
    // normally.
    if (!process.waitForStarted())
        return {};
    process.write(input.toUtf8());
    // Closing the write channel gives the child end of input, so a tool reading stdin to the end
    // can finish.
    process.closeWriteChannel();
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

std::unique_ptr<SqliteConnection> makeFileWithResults(const QString& path, const QString& key, int results)
{
    auto connection = SqliteConnection::open(path, key, SqliteConnection::Mode::CreateNew);
    schema::createTables(*connection);
    answers::createTable(*connection);
    drafts::createTable(*connection);
    // One user with role 1 and results result rows are inserted in a single transaction; each
    // row's first value cycles through 0..99 via r % 100.
    connection->transaction([&] {
        connection->execute(sql::addUserWithRole,
                            params::newUserWithRole(QStringLiteral("Иванова Анна"), passwords::hash("a"), 1));
        for (int r = 0; r < results; ++r)
            connection->execute(sql::storeResult, params::result(1, {r % 100, 50, 60, 70, 80, 90, 40, 30, 20}));
    });
    return connection;
}
