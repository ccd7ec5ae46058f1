#include "app/program.h"

#include "admin/Unit5.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "data/Unit2.h"
#include "data/connect.h"
#include "data/dberror.h"
#include "data/dbsettings.h"
#include "data/schema.h"
#include "kit/appstyle.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "questionnaire/Unit4.h"
#include "results/Unit6.h"
#include "results/Unit7.h"
#include "results/Unit8.h"
#include "results/Unit9.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <future>
#include <optional>

namespace {
void clearRefs()
{
    refs::Form4 = nullptr;
    refs::Form3 = nullptr;
    refs::Form9 = nullptr;
    refs::Form8 = nullptr;
    refs::Form7 = nullptr;
    refs::Form6 = nullptr;
    refs::Form5 = nullptr;
    refs::Form1 = nullptr;
    refs::DataModule2 = nullptr;
    refs::LoginOk = false;
    refs::setEndProgram({});
}
// A database opened on a worker thread: the connection and where it is (a file's key: the one
// that fitted), or why there is none. The error travels back as a value: no exception leaves
// the worker.
struct OpenedDatabase {
    std::unique_ptr<Connection> connection;
    DatabaseLocation location;
    std::optional<DbError> error;
};

std::future<OpenedDatabase> openInBackground(const DatabaseLocation& database)
{
    return std::async(std::launch::async, [database] {
        OpenedDatabase opened;
        opened.location = database;
        try {
            if (database.onServer())
                opened.connection = DataModule2::openDatabase(database);
            else
                opened.connection = openFileFindingKey(opened.location);
            schema::requireTables(*opened.connection);
        } catch (const DbError& e) {
            opened.error = e;
        } catch (const std::exception& e) {
            opened.error = DbError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            opened.error = DbError(QStringLiteral("Неизвестная ошибка при открытии базы данных."));
        }
        return opened;
    });
}
} // namespace

Program::Program(const QString& databaseFile, const QString& databasePassword)
    : Program(DatabaseLocation::ofFile(databaseFile, databasePassword))
{
}

Program::Program(const DatabaseLocation& database)
{
    clearRefs();
    try {
        createAll(database);
    } catch (...) {
        destroyAll();
        throw;
    }
    refs::setEndProgram([this] { end(); });
}

void Program::createAll(const DatabaseLocation& database)
{
    database_ = database;
    // The key derivation of an encrypted file, or a server's answer, takes a while: the
    // windows that need no data are built meanwhile. Their destruction waits for the worker
    // should building fail.
    std::future<OpenedDatabase> opening = openInBackground(database);
    form3_ = std::make_unique<Form3>();
    refs::Form3 = form3_.get();
    form1_ = std::make_unique<Form1>();
    refs::Form1 = form1_.get();
    OpenedDatabase opened = opening.get();
    if (opened.error)
        throw *opened.error;
    database_ = opened.location;
    dataModule2_ = std::make_unique<DataModule2>(std::move(opened.connection));
    refs::DataModule2 = dataModule2_.get();
    form5_ = std::make_unique<Form5>();
    refs::Form5 = form5_.get();
    form6_ = std::make_unique<Form6>();
    refs::Form6 = form6_.get();
    form7_ = std::make_unique<Form7>();
    refs::Form7 = form7_.get();
    form8_ = std::make_unique<Form8>();
    refs::Form8 = form8_.get();
    form9_ = std::make_unique<Form9>();
    refs::Form9 = form9_.get();
    form3_->bindNames();
    // The main window gets ready while the login window waits, once that is on the screen.
    connectGuarded(form3_.get(), &Form3::shownOnScreen, form1_.get(), &Form1::prepareInTheBackground);
    connectGuarded(form3_.get(), &Form3::shownOnScreen, form3_.get(), [this] { startDailyBackup(); });
    // A password typed without picking a name is compared with the second user's.
    dataModule2_->ADOQuery1->next();
}

Program::~Program()
{
    destroyAll();
}

void Program::destroyAll()
{
    form4_.reset();
    form3_.reset();
    form9_.reset();
    form8_.reset();
    form7_.reset();
    form6_.reset();
    form5_.reset();
    form1_.reset();
    dataModule2_.reset();
    clearRefs();
}

void Program::startDailyBackup()
{
    // A server is backed up by its own administrator's tools.
    if (!database_.onServer())
        dailyBackup_.start(database_.file, database_.password);
}

bool Program::login()
{
    form3_->exec();
    startDailyBackup(); // should the login have ended before its window was painted
    if (!refs::LoginOk)
        return false;
    form4_ = std::make_unique<Form4>();
    refs::Form4 = form4_.get();
    // The ticks of an unfinished questionnaire, and from now on every tick, kept for the user.
    form1_->startSaving(database_);
    // A failed daily copy concerns an administrator (who sees the administration menu).
    if (form1_->N2->menuAction()->isVisible()) {
        dailyBackup_.reportFailureTo(form1_.get());
        noticeDefaultKey();
    }
    return true;
}

namespace {
// Runs `action` once, when `window` has come on the screen (not off it), after the window has
// had its turn to paint.
class WhenShown : public QObject {
public:
    WhenShown(QWidget* window, std::function<void()> action) : QObject(window), action_(std::move(action))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && !window->testAttribute(Qt::WA_DontShowOnScreen)) {
            window->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [this, window] { guarded(window, action_); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> action_;
};
} // namespace

void Program::noticeDefaultKey()
{
    if (database_.onServer() || database_.password != dbsettings::defaultPassword())
        return;
    const QString file = QFileInfo(database_.file).absoluteFilePath();
    QWidget* window = form1_.get();
    // Owned by the window.
    new WhenShown(window, [window, file] {
        Dialogs::notify(window, QStringLiteral("Файл базы данных «%1» зашифрован общедоступным ключом, встроенным в "
                                               "программу: прочитать его может любой, у кого есть копия файла. "
                                               "Замените ключ командой «pedassess-db rekey --file %1», когда программа "
                                               "закрыта на всех компьютерах (с параметром --system новый ключ "
                                               "запишется в общий файл настроек компьютера %2).")
                                    .arg(file, dbsettings::systemSettingsFile()));
    });
}

int Program::run()
{
    form1_->show();
    return QApplication::exec();
}

void Program::end()
{
    if (onEnd)
        onEnd();
    else
        QCoreApplication::exit(0);
}

namespace {
// Where the program looked for its file, and how to make one.
QString missingFile(const QString& file)
{
    const SettingOrigin origin = dbsettings::originOf(QStringLiteral("database/file"));
    const QString namedBy = origin.isSet() ? QStringLiteral("ключ database/file, %1").arg(origin.describe())
                                           : QStringLiteral("по умолчанию: baza.dat в папке, из которой запущена "
                                                            "программа");
    return DbError::missingFileSentence(file, namedBy, dbsettings::settingsFile(), dbsettings::systemSettingsFile());
}
} // namespace

int runProgram(QApplication& app)
{
    appstyle::apply(app);
    std::unique_ptr<Program> program;
    const DatabaseLocation database = dbsettings::location();
    try {
        program = std::make_unique<Program>(database);
    } catch (const DbError& e) {
        if (e.cause() == DbError::Cause::NotFound && !database.onServer()) {
            Dialogs::error(nullptr, missingFile(e.subject()), e.engineText());
            return 1;
        }
        Dialogs::error(nullptr, e.sentence(DbError::Phase::StartUp), e.engineText());
        return 1;
    } catch (const std::exception& e) {
        // Not the database's: the program itself is broken (its built-in questionnaire, say).
        Dialogs::error(nullptr,
                       QStringLiteral("Программа не может запуститься. Переустановите её или сообщите администратору."),
                       QString::fromLocal8Bit(e.what()));
        return 1;
    }
    if (!program->login())
        return 0;
    return program->run();
}
