// Start-up, the login window and the ways the program ends, with real windows on the
// offscreen platform and a real database file.

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/database.h"
#include "data/dbsettings.h"
#include "data/passwords.h"
#include "kit/appstyle.h"
#include "kit/dialogs.h"
#include "kit/lookupcombobox.h"
#include "questionnaire/Unit4.h"
#include "questionnaire/sectionpage.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <optional>

namespace {

// Reads the administration menu's visibility through its menu action. The login cases compare it
// with the role of the user who logged in, and a failed login is expected to leave it shown.
bool adminMenuVisible()
{
    return refs::Form1->N2->menuAction()->isVisible();
}

// Picks a name the way a user does: from the drop-down list.
void pick(Form3& form, const QString& fio)
{
    // An empty name leaves the drop-down as the window set it, so a row can test a login with no
    // name picked at all.
    if (!fio.isEmpty())
        form.sDBLookupComboBox1->setCurrentIndex(form.sDBLookupComboBox1->findText(fio));
}

// Types into the password field and clicks sBitBtn1 ("Войти") with the mouse, so the check runs
// through the same click a user makes.
void typeAndPress(Form3& form, const QString& typed)
{
    typeText(form.sEdit1, typed);
    QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
}

// Counts the times a window is shown on the screen, not off it.
class ShownOnScreen : public QObject {
public:
    // The number of Show events counted for the watched widget.
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A Show that arrives while WA_DontShowOnScreen is set is the main window getting ready
        // off the screen, so it is not counted. The event is always handed on to the base filter,
        // so the watched widget still receives it.
        if (event->type() == QEvent::Show && !static_cast<QWidget*>(watched)->testAttribute(Qt::WA_DontShowOnScreen))
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class StartupLoginTest : public QObject {
    Q_OBJECT
private slots:
    void loginCases_data();
    void loginCases();
    void loneUserAndNoUsers();
    void checkStartedWhileTypingFollowsTheTextAndTheName_data();
    void checkStartedWhileTypingFollowsTheTextAndTheName();
    void legacyPasswordIsHashedAfterLogin();
    void cancelAndTitleBarCloseEndTheLogin();
    void typingPicksAName();
    void mainWindowGetsReadyUnseenWhileTheLoginWaits();
    void dailyBackupOnceADayKeepingTheNewest();
    void dailyBackupFailureIsShownToAnAdministratorOnly();
    void nameListExposesOnlyNames();
    void keyboardAndLook();
    void startupFailures_data();
    void startupFailures();
    void missingFileSaysWhereAndHow_data();
    void missingFileSaysWhereAndHow();
    void builtInKeyNoticeOnceToAnAdministrator_data();
    void builtInKeyNoticeOnceToAnAdministrator();
    void wholeRunThroughTheExitQuestion();
    void resultWindowEndsWithoutQuestion();
};

// Each row gives a name to pick (empty: none), the text to type, the name expected in the
// greeting, and whether the administration menu is expected afterwards.
void StartupLoginTest::loginCases_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("loggedInAs"); // empty: the login fails
    QTest::addColumn<bool>("adminMenu");

    // "Aa 1" is stored as clear text and compared exactly: in the next two rows, one letter's case
    // or a trailing blank is enough to fail the login.
    QTest::newRow("picked, clear text, role 1") << "Алексеева Анна"
                                                << "Aa 1"
                                                << "Алексеева Анна" << false;
    QTest::newRow("picked, one letter's case") << "Алексеева Анна"
                                               << "aa 1"
                                               << "" << false;
    QTest::newRow("picked, trailing blank") << "Алексеева Анна"
                                            << "Aa 1 "
                                            << "" << false;
    // Role 2 shows the administration menu. A stored hash is checked against the typed text, so a
    // lower-case "бб" fails.
    QTest::newRow("picked, hash, role 2") << "Борисов Борис"
                                          << "Бб"
                                          << "Борисов Борис" << true;
    QTest::newRow("picked, hash, wrong") << "Борисов Борис"
                                         << "бб"
                                         << "" << true;
    // An empty stored password matches an empty typed one, and a null role also leaves the
    // administration menu shown. A null stored password does not match an empty typed one.
    QTest::newRow("empty typed, empty stored, null role") << "Васильева Вера"
                                                          << ""
                                                          << "Васильева Вера" << true;
    QTest::newRow("empty typed, null stored") << "Григорьев Глеб"
                                              << ""
                                              << "" << true;
    // With nothing picked, these rows expect "Бб" to log in as Борисов Борис, and Алексеева Анна's
    // password to fail, even though her name comes first in the list.
    QTest::newRow("no pick: the second user") << ""
                                              << "Бб"
                                              << "Борисов Борис" << true;
    QTest::newRow("no pick: the first user's password") << ""
                                                        << "Aa 1"
                                                        << "" << true;
}

void StartupLoginTest::loginCases()
{
    QFETCH(QString, picked);
    QFETCH(QString, typed);
    QFETCH(QString, loggedInAs);
    QFETCH(bool, adminMenu);

    // Users are added as (name, stored password, role). A QVariant() gives a null password or a
    // null role, and QString("") gives an empty password.
    TempDatabase db;
    // Inserted out of order: the list is by name.
    db.addUser(QStringLiteral("Григорьев Глеб"), QVariant(), 1);
    db.addUser(QStringLiteral("Борисов Борис"), passwords::hash(QStringLiteral("Бб")), 2);
    db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("Aa 1"), 1);
    db.addUser(QStringLiteral("Васильева Вера"), QString(""), QVariant());

    DialogScript dialogs;
    Program program(db.path(), db.password());
    const bool ok = loginWith(program, [&](Form3& form) {
        pick(form, picked);
        typeAndPress(form, typed);
    });

    // refs::LoginOk is expected to mirror what loginWith returns.
    QCOMPARE(ok, !loggedInAs.isEmpty());
    QCOMPARE(refs::LoginOk, ok);
    QVERIFY(!refs::Form3->isVisible());
    // A failed login shows no dialog at all, so the only sign of failure is the login window
    // closing with a false result.
    QVERIFY(dialogs.shown().isEmpty()); // a failed login says nothing
    if (ok) {
        QCOMPARE(refs::Form1->sLabel38->text(), QStringLiteral("Здравствуйте, ") + loggedInAs);
        QCOMPARE(refs::CurrentUser().fieldText(QStringLiteral("fio")), loggedInAs);
        QCOMPARE(adminMenuVisible(), adminMenu);
        QVERIFY(refs::Form4);
    } else {
        QCOMPARE(refs::Form1->sLabel38->text(), QString());
        QVERIFY(adminMenuVisible());
        QVERIFY(!refs::Form4);
    }
    // loginWith leaves the main window hidden in both cases, and nothing is written to rez.
    QVERIFY(!refs::Form1->isVisible());
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from rez")).toInt(), 0);
}

void StartupLoginTest::loneUserAndNoUsers()
{
    {
        TempDatabase db;
        db.addUser(QStringLiteral("Единственная Ева"), QStringLiteral("ева"), 1);
        Program program(db.path(), db.password());
        QVERIFY(loginWith(program, [](Form3& form) { typeAndPress(form, QStringLiteral("ева")); }));
        QCOMPARE(refs::Form1->sLabel38->text(), QStringLiteral("Здравствуйте, Единственная Ева"));
        QVERIFY(!adminMenuVisible());
    }
    {
        // An empty database has no one to log in as, so even an empty password fails.
        TempDatabase db;
        Program program(db.path(), db.password());
        QVERIFY(!loginWith(program, [](Form3& form) { typeAndPress(form, QString()); }));
    }
}

void StartupLoginTest::checkStartedWhileTypingFollowsTheTextAndTheName_data()
{
    // The first pick and text are entered, then a pause follows. After that, the second pick
    // (empty: unchanged) is made and its text appended, and "Войти" is clicked at once.
    QTest::addColumn<QString>("pickedFirst");
    QTest::addColumn<QString>("typedFirst"); // then a pause long enough for a check to start
    QTest::addColumn<QString>("pickedThen");
    QTest::addColumn<QString>("typedThen"); // appended, then "Войти" at once
    QTest::addColumn<bool>("loggedIn");
    // "Aa" is Алексеева Анна's whole password, so a check started during the pause would pass. The
    // click must act on "Aax" instead, and fail.
    QTest::newRow("right, then one more letter") << "Алексеева Анна"
                                                 << "Aa"
                                                 << ""
                                                 << "x" << false;
    QTest::newRow("wrong, then completed") << "Алексеева Анна"
                                           << "A"
                                           << ""
                                           << "a" << true;
    // The early check on "Aa" was for Алексеева Анна. Once Борисов Борис is picked, the same text
    // is wrong for him, and the login fails.
    QTest::newRow("right for one, then another name") << "Алексеева Анна"
                                                      << "Aa"
                                                      << "Борисов Борис"
                                                      << "" << false;
    // "Бб" is wrong for the first name but right for Борисов Борис, picked after the pause, and
    // the click logs him in.
    QTest::newRow("wrong for one, right for another") << "Алексеева Анна"
                                                      << "Бб"
                                                      << "Борисов Борис"
                                                      << "" << true;
    QTest::newRow("right, after a pause") << "Борисов Борис"
                                          << "Бб"
                                          << ""
                                          << "" << true;
}

// A password is checked early, while the user pauses: "Войти" acts on exactly what is typed
// for exactly the name picked.
void StartupLoginTest::checkStartedWhileTypingFollowsTheTextAndTheName()
{
    QFETCH(QString, pickedFirst);
    QFETCH(QString, typedFirst);
    QFETCH(QString, pickedThen);
    QFETCH(QString, typedThen);
    QFETCH(bool, loggedIn);
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), passwords::hash(QStringLiteral("Aa")), 1);
    db.addUser(QStringLiteral("Борисов Борис"), passwords::hash(QStringLiteral("Бб")), 2);
    Program program(db.path(), db.password());
    const bool ok = loginWith(program, [&](Form3& form) {
        pick(form, pickedFirst);
        typeText(form.sEdit1, typedFirst);
        // The pause gives an early check time to start before the text or the name changes.
        QTest::qWait(600);
        pick(form, pickedThen);
        typeText(form.sEdit1, typedThen);
        QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
    });
    QCOMPARE(ok, loggedIn);
}

// A password stored as clear text is replaced by its hash at the first successful login.
void StartupLoginTest::legacyPasswordIsHashedAfterLogin()
{
    TempDatabase db;
    const qint64 id = db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("старый пароль"), 1);
    const auto storedPass = [&] {
        return db.scalar(QStringLiteral("select pass from users where id = :i"), {{"i", id}});
    };
    {
        Program program(db.path(), db.password());
        // The stored text begins with a lower-case letter, so this capitalised attempt fails, and
        // the stored value must stay as it was.
        QVERIFY(!loginWith(program, [](Form3& form) { typeAndPress(form, QStringLiteral("Старый пароль")); }));
    }
    QCOMPARE(storedPass().toString(), QStringLiteral("старый пароль")); // a failed login changes nothing
    {
        Program program(db.path(), db.password());
        QVERIFY(loginWith(program, [](Form3& form) { typeAndPress(form, QStringLiteral("старый пароль")); }));
    }
    // After a right login, the stored value is a hash that matches the old text. The third run
    // shows that the same password still logs in against the hash.
    QVERIFY(passwords::isHash(storedPass().toString()));
    QVERIFY(passwords::matches(storedPass(), QStringLiteral("старый пароль")));
    {
        Program program(db.path(), db.password());
        QVERIFY(loginWith(program, [](Form3& form) { typeAndPress(form, QStringLiteral("старый пароль")); }));
    }
}

// Clicking sBitBtn2 ("Отмена") and closing the window both make loginWith return false, even with
// the right password typed. Closing also creates no result window.
void StartupLoginTest::cancelAndTitleBarCloseEndTheLogin()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("a"), 2);
    {
        Program program(db.path(), db.password());
        QVERIFY(!loginWith(program, [](Form3& form) {
            typeText(form.sEdit1, QStringLiteral("a"));
            QTest::mouseClick(form.sBitBtn2, Qt::LeftButton);
        }));
    }
    {
        Program program(db.path(), db.password());
        QVERIFY(!loginWith(program, [](Form3& form) {
            typeText(form.sEdit1, QStringLiteral("a"));
            form.close();
        }));
        QVERIFY(!refs::Form4);
    }
}

// The name list's clock is replaced by the counter now, so the pause between typed letters is set
// by the test and not by real time.
void StartupLoginTest::typingPicksAName()
{
    TempDatabase db;
    for (const QString fio : {"Борисов Борис", "Бобров Павел", "Васильева Вера", "Алексеева Анна"})
        db.addUser(fio, QStringLiteral("x"));
    Program program(db.path(), db.password());
    Form3& form = *refs::Form3;
    LookupComboBox& names = *form.sDBLookupComboBox1;
    qint64 now = 0;
    names.clock = [&] { return now; };
    QCOMPARE(names.count(), 4);
    // The list holds four names, and none is selected until the user picks or types.
    QCOMPARE(names.currentIndex(), -1); // no name is shown at first

    // Typing is matched without regard to case. "бо" selects Бобров Павел, the first name in the
    // list that begins with those letters, ahead of Борисов Борис.
    typeText(&names, QStringLiteral("бо"));
    QCOMPARE(names.currentText(), QStringLiteral("Бобров Павел"));
    // 1500 ms is shorter than the pause that starts a new word, so "Р" is joined to "бо" to make
    // "бор", which selects Борисов Борис. The current user follows the selection.
    now += 1500;
    typeText(&names, QStringLiteral("Р"));
    QCOMPARE(names.currentText(), QStringLiteral("Борисов Борис"));
    QCOMPARE(refs::CurrentUser().fieldText(QStringLiteral("fio")), QStringLiteral("Борисов Борис"));
    now += LookupComboBox::kPauseMs + 1; // a pause starts a new word
    typeText(&names, QStringLiteral("В"));
    QCOMPARE(names.currentText(), QStringLiteral("Васильева Вера"));
    // Backspace, like Escape below, empties the typed word. The next letter "а" therefore starts
    // afresh and selects Алексеева Анна.
    QTest::keyClick(&names, Qt::Key_Backspace);
    QCOMPARE(names.typed(), QString());
    typeText(&names, QStringLiteral("а"));
    QCOMPARE(names.currentText(), QStringLiteral("Алексеева Анна"));
    QTest::keyClick(&names, Qt::Key_Escape);
    QCOMPARE(names.typed(), QString());
    typeText(&names, QStringLiteral("бор"));
    QCOMPARE(names.currentText(), QStringLiteral("Борисов Борис"));
    QCOMPARE(refs::CurrentUser().fieldText(QStringLiteral("fio")), QStringLiteral("Борисов Борис"));
}

// Before anyone logs in, another program on the desktop reads the login window through the
// accessibility interface: it finds the names, never a stored password or its hash.
// Nothing competes with the login window's first appearance; while it waits, the main window
// lays out every page and goes through its showing off the screen, never seen before login.
void StartupLoginTest::mainWindowGetsReadyUnseenWhileTheLoginWaits()
{
    // The main window exists as soon as the Program is constructed. Its pages are laid out one by
    // one, and pagesWaiting counts the steps left.
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), passwords::hash(QStringLiteral("Aa 1")), 1);
    Program program(db.path(), db.password());
    Form1& main = *refs::Form1;
    ShownOnScreen shown;
    main.installEventFilter(&shown);
    const int steps = main.pagesWaiting();
    QVERIFY(steps > 9);
    // Five turns of the event loop leave the count unchanged, so the laying out of pages does not
    // start before loginWith shows the login window.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    QCOMPARE(main.pagesWaiting(), steps);

    bool ready = false;
    QVERIFY(!loginWith(program, [&](Form3& form) {
        // The wait runs while the login window is up, and it must end with every page laid out and
        // the login window still shown.
        ready = QTest::qWaitFor([&] { return main.pagesWaiting() == 0; });
        QVERIFY(form.isVisible());
        form.sBitBtn2->click();
    }));
    QVERIFY(ready);
    // Each laid-out page ends up as the widget of the scroll box with the same index.
    for (size_t page = 0; page < main.sectionPages.size(); ++page)
        QCOMPARE(main.sScrollBox[page]->widget(), main.sectionPages[page]);
    QVERIFY(main.testAttribute(Qt::WA_WState_Polished));
    // The main window was polished, but no Show reached it on screen. Afterwards
    // WA_DontShowOnScreen is cleared, so a later show after login is visible.
    QCOMPARE(shown.count, 0);
    QVERIFY(!main.isVisible());
    QVERIFY(!main.testAttribute(Qt::WA_DontShowOnScreen));
}

// The first start of a day copies the file once the login window is up; a second start that
// day does not; of the copies only those of the latest backup/daily-kept days stay.
void StartupLoginTest::dailyBackupOnceADayKeepingTheNewest()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), passwords::hash(QStringLiteral("Aa 1")), 1);
    const QString folder = db.folder() + QStringLiteral("/копии");
    QVERIFY(QDir().mkpath(folder));
    // Two empty files, named as copies of earlier days, stand for old backups.
    for (const char* old : {"baza-2026-01-01-100000-000.dat", "baza-2026-01-02-100000-000.dat"}) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(old));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ScopedSetting daily(QStringLiteral("backup/daily"), true);
    ScopedSetting where(QStringLiteral("backup/folder"), folder);
    // Only daily copies are kept, two of them, with no weekly or monthly copies.
    ScopedSetting days(dbsettings::backupkeys::dailyKept, 2);
    ScopedSetting weeks(dbsettings::backupkeys::weeklyKept, 0);
    ScopedSetting months(dbsettings::backupkeys::monthlyKept, 0);

    // Each run of this lambda starts the program, cancels at the login window and waits for the
    // background copy to finish. The folder is read only after that.
    const auto startAndCancel = [&] {
        Program program(db.path(), db.password());
        QVERIFY(!loginWith(program, [](Form3& form) { form.sBitBtn2->click(); }));
        QTRY_VERIFY(!program.dailyBackup().running());
    };
    startAndCancel();
    // Listing by name lists by day, because each name carries the date. Of the two old copies and
    // today's new one, the oldest is removed.
    const QStringList first = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(first.size(), 2);
    QCOMPARE(first[0], QStringLiteral("baza-2026-01-02-100000-000.dat"));
    QVERIFY(first[1].startsWith(QStringLiteral("baza-") + QDate::currentDate().toString(Qt::ISODate)));
    // The copy is a working database, opened with the same key, and it holds the one user.
    QCOMPARE(SqliteConnection::open(folder + QLatin1Char('/') + first[1], db.password())
                 ->fetch(QStringLiteral("select count(*) from users"), {})
                 .value(0, 0)
                 .toInt(),
             1);

    // A second start on the same day makes no copy, so the folder is unchanged.
    startAndCancel();
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), first);
}

// A copy that cannot be made stops nobody: an administrator is told once, over the main
// window; a teacher is not told at all.
void StartupLoginTest::dailyBackupFailureIsShownToAnAdministratorOnly()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Администратор"), passwords::hash(QStringLiteral("adm")), 2);
    db.addUser(QStringLiteral("Алексеева Анна"), passwords::hash(QStringLiteral("a")), 1);
    // The backup folder is set beneath a regular file, so the copy cannot be made there.
    QFile notAFolder(db.folder() + QStringLiteral("/файл"));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    ScopedSetting daily(QStringLiteral("backup/daily"), true);
    ScopedSetting where(QStringLiteral("backup/folder"), notAFolder.fileName() + QStringLiteral("/копии"));

    // The teacher runs first, then the administrator. Each run gets its own DialogScript, so one
    // run's messages do not count in the other's.
    for (const bool administrator : {false, true}) {
        DialogScript dialogs;
        auto program = startAs(db, administrator ? QStringLiteral("Администратор") : QStringLiteral("Алексеева Анна"),
                               administrator ? QStringLiteral("adm") : QStringLiteral("a"));
        QTRY_VERIFY(!program->dailyBackup().running());
        QTest::qWait(600); // a report would come within the next turns of the poll
        const QStringList errors = dialogs.texts(DialogScript::Kind::Error);
        QCOMPARE(errors.size(), administrator ? 1 : 0);
        if (administrator) {
            QVERIFY(errors.first().startsWith(QStringLiteral("Не удалось сделать ежедневную резервную копию")));
            // The message names the path of the file that blocked the folder, so the administrator
            // can find it.
            QVERIFY(errors.first().contains(notAFolder.fileName()));
        }
        // In both runs the failed copy leaves the main window shown.
        QVERIFY(refs::Form1->isVisible());
    }
}

void StartupLoginTest::nameListExposesOnlyNames()
{
    TempDatabase db;
    // One user's password is stored as a hash and the other's as clear text, and text is also
    // typed into the password field. None of these three may appear among the accessible texts.
    const QString hash = passwords::hash(QStringLiteral("секрет"));
    db.addUser(QStringLiteral("Алексеева Анна"), hash, 2);
    db.addUser(QStringLiteral("Борисова Вера"), QStringLiteral("открытый текст"), 1);
    Program program(db.path(), db.password());
    Form3& form = *refs::Form3;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    typeText(form.sEdit1, QStringLiteral("набранный"));
    const QStringList texts = accessibleTexts(form);
    QVERIFY(texts.contains(QStringLiteral("Алексеева Анна")));
    QVERIFY(texts.contains(QStringLiteral("Борисова Вера")));
    for (const QString& text : texts)
        QVERIFY2(!text.contains(QStringLiteral("$argon2")) && !text.contains(QStringLiteral("открытый текст"))
                     && !text.contains(QStringLiteral("набранный")),
                 qPrintable(text));
    // The entries are keyed by the users' ids.
    QCOMPARE(form.sDBLookupComboBox1->keyAt(1).toLongLong(),
             db.scalar(QStringLiteral("select id from users where fio = 'Борисова Вера'")).toLongLong());
    form.close();
}

void StartupLoginTest::keyboardAndLook()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("abc"), 1);
    Program program(db.path(), db.password());
    const bool ok = loginWith(program, [](Form3& form) {
        // The login window's fixed size, its title, and the name list as the first focused
        // control.
        QCOMPARE(form.size(), QSize(466, 552));
        QCOMPARE(form.windowTitle(), QStringLiteral("..:: Авторизация ::.."));
        QCOMPARE(form.focusWidget(), form.sDBLookupComboBox1);
        // Steps along the focus chain at least once, skipping widgets that do not take focus by
        // Tab. The order is "Войти", then "Отмена", then back round to the name list, then the
        // password field.
        const auto nextTabStop = [](QWidget* w) {
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus));
            return w;
        };
        QCOMPARE(nextTabStop(form.sBitBtn1), form.sBitBtn2);
        QCOMPARE(nextTabStop(form.sBitBtn2), form.sDBLookupComboBox1);
        QCOMPARE(nextTabStop(form.sDBLookupComboBox1), form.sEdit1);
        QTest::keyClick(&form, Qt::Key_Escape); // Escape does not close the window
        QVERIFY(form.isVisible());
        typeText(form.sEdit1, QStringLiteral("abc"));
        // The password field masks each typed character: three letters show as three asterisks.
        QCOMPARE(form.sEdit1->displayText(), QStringLiteral("***"));
        QTest::keyClick(form.sEdit1, Qt::Key_Return); // "Войти" is the default button
    });
    QVERIFY(ok);
}

void StartupLoginTest::startupFailures_data()
{
    // Each row names one way of damaging the database file before the start, and a phrase the
    // single error message must contain.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing file") << "remove"
                                  << "не найден";
    QTest::newRow("wrong password") << "password"
                                    << "неверный пароль базы данных";
    QTest::newRow("not a database") << "text"
                                    << "не база данных программы";
    QTest::newRow("no table rez") << "droprez"
                                  << "нет таблицы «rez»";
}

void StartupLoginTest::startupFailures()
{
    QFETCH(QString, damage);
    QFETCH(QString, expected);
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("a"), 2);
    // "droprez" leaves a working file without the rez table, "remove" deletes the file, and "text"
    // overwrites it with plain text, so the program finds a file that is not a database.
    if (damage == QLatin1String("droprez"))
        db.connection().execute(QStringLiteral("drop table rez"), {});
    if (damage == QLatin1String("remove"))
        QVERIFY(QFile::remove(db.path()));
    if (damage == QLatin1String("text")) {
        QFile file(db.path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("просто текст");
    }
    // The program looks for its file from the database's folder. The key is passed through
    // PEDASSESS_DB_PASSWORD, and is deliberately wrong only for the "password" row.
    ScopedCurrentDir cwd(db.folder());
    ScopedEnv key("PEDASSESS_DB_PASSWORD", damage == QLatin1String("password") ? "wrong" : db.password().toUtf8());
    DialogScript dialogs;
    // Returning at all shows that no login window waited for a person.
    QCOMPARE(runProgram(*qApp), 1);
    // Each failure shows exactly one error and no login window, and runProgram returns 1.
    QCOMPARE(dialogs.texts(DialogScript::Kind::Error).size(), 1);
    QVERIFY2(dialogs.texts(DialogScript::Kind::Error).first().contains(expected),
             qPrintable(dialogs.texts(DialogScript::Kind::Error).first()));
    QVERIFY(!refs::Form3);
}

// Started from a menu, in no particular folder: the message names the absolute path looked at,
// the setting (or default) that gave it, and the ways to a database.
void StartupLoginTest::missingFileSaysWhereAndHow_data()
{
    QTest::addColumn<QString>("settingIn"); // "", "user" or "system"
    QTest::addColumn<QString>("namedBy");
    QTest::newRow("the default") << ""
                                 << "по умолчанию: baza.dat в папке, из которой запущена программа";
    QTest::newRow("the user's setting") << "user"
                                        << "ключ database/file, файл пользователя ";
    QTest::newRow("the computer's setting") << "system"
                                            << "ключ database/file, общий файл компьютера ";
}

void StartupLoginTest::missingFileSaysWhereAndHow()
{
    QFETCH(QString, settingIn);
    QFETCH(QString, namedBy);
    // A fresh, empty working folder, so nothing is found where the program looks.
    QTemporaryDir dir;
    ScopedCurrentDir cwd(dir.path());
    // A path with a blank is quoted in the command, as it is typed in a terminal.
    const QString file = settingIn.isEmpty() ? dir.filePath(QStringLiteral("baza.dat"))
                                             : dir.filePath(QStringLiteral("моя школа/база.dat"));
    const QString typed = settingIn.isEmpty() ? file : QLatin1Char('\'') + file + QLatin1Char('\'');
    const QString settingsFile =
        settingIn == QLatin1String("system") ? dbsettings::systemSettingsFile() : dbsettings::settingsFile();
    std::optional<ScopedSetting> user;
    if (settingIn == QLatin1String("user"))
        user.emplace(QStringLiteral("database/file"), file);
    // Removes the computer-wide settings file when the test ends, even after a failed check, so
    // that later rows and tests do not inherit its path.
    const auto clearSystem = qScopeGuard([] { QFile::remove(dbsettings::systemSettingsFile()); });
    if (settingIn == QLatin1String("system")) {
        QSettings system(dbsettings::systemSettingsFile(), QSettings::IniFormat);
        system.setValue(QStringLiteral("database/file"), file);
    }
    // For the setting rows, the expected source also names the settings file that was read.
    if (!settingIn.isEmpty())
        namedBy += settingsFile;

    DialogScript dialogs;
    QCOMPARE(runProgram(*qApp), 1);
    const QStringList errors = dialogs.texts(DialogScript::Kind::Error);
    QCOMPARE(errors.size(), 1);
    const QString& text = errors.first();
    // The message must contain the absolute path, its source in parentheses, the init command with
    // the path quoted as typed, the key name, and both settings files' paths.
    for (const QString& part :
         {QStringLiteral("«%1»").arg(file), QStringLiteral("(%1)").arg(namedBy),
          QStringLiteral("«pedassess-db init --file %1»").arg(typed), QStringLiteral("database/file"),
          dbsettings::settingsFile(), dbsettings::systemSettingsFile()})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral("\n---\n") + text));
    QVERIFY(!refs::Form3);
}

// A file opened with the built-in key, public in every copy of the program: its administrator
// is told once per start, over the main window, how to change the key; a teacher never is.
void StartupLoginTest::builtInKeyNoticeOnceToAnAdministrator_data()
{
    // Each row says whether the file is keyed with the built-in key, what PEDASSESS_DB_PASSWORD
    // holds, who logs in, and how many notices are expected.
    QTest::addColumn<bool>("builtInKey");    // the file's key
    QTest::addColumn<QString>("configured"); // PEDASSESS_DB_PASSWORD; empty: none set
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<int>("notices");
    QTest::newRow("built-in key, administrator") << true << "" << true << 1;
    QTest::newRow("built-in key, teacher") << true << "" << false << 0;
    // Here PEDASSESS_DB_PASSWORD holds another key, but the file's own key is the built-in one,
    // and the administrator is still told.
    QTest::newRow("built-in key behind another set, administrator") << true << "другой ключ" << true << 1;
    QTest::newRow("a key of its own, administrator") << false << TempDatabase::kPassword << true << 0;
}

void StartupLoginTest::builtInKeyNoticeOnceToAnAdministrator()
{
    QFETCH(bool, builtInKey);
    QFETCH(QString, configured);
    QFETCH(bool, administrator);
    QFETCH(int, notices);

    TempDatabase db(builtInKey ? dbsettings::defaultPassword() : TempDatabase::kPassword);
    db.addUser(QStringLiteral("Администратор"), passwords::hash(QStringLiteral("adm")), 2);
    db.addUser(QStringLiteral("Алексеева Анна"), passwords::hash(QStringLiteral("a")), 1);
    std::optional<ScopedEnv> key;
    if (!configured.isEmpty())
        key.emplace("PEDASSESS_DB_PASSWORD", configured.toUtf8());
    DialogScript dialogs;
    // The location is resolved through dbsettings::locationOf, the same way a normal start finds
    // the file, so the key is chosen as it would be at a real start.
    Program program(dbsettings::locationOf(db.path())); // found as the program finds it
    // The program's end is replaced by an empty action, because the test shows and hides the main
    // window itself below.
    program.onEnd = [] {};
    const bool ok = loginWith(program, [&](Form3& form) {
        pick(form, administrator ? QStringLiteral("Администратор") : QStringLiteral("Алексеева Анна"));
        typeAndPress(form, administrator ? QStringLiteral("adm") : QStringLiteral("a"));
    });
    QVERIFY(ok);
    QCOMPARE(adminMenuVisible(), administrator);
    // No notice is shown at login. It comes only once the main window is on screen.
    QVERIFY(dialogs.texts(DialogScript::Kind::Notice).isEmpty()); // not before the main window
    // Shown again after a modal window, say: still once.
    for (int shown = 0; shown < 2; ++shown) {
        refs::Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(refs::Form1));
        if (notices > 0)
            QTRY_COMPARE(dialogs.texts(DialogScript::Kind::Notice).size(), notices);
        QCoreApplication::processEvents();
        QCOMPARE(dialogs.texts(DialogScript::Kind::Notice).size(), notices);
        refs::Form1->hide();
    }
    if (notices > 0) {
        const QString text = dialogs.texts(DialogScript::Kind::Notice).first();
        // The notice gives the rekey command with the file's path, but never the built-in key
        // itself.
        QVERIFY2(text.contains(QStringLiteral("pedassess-db rekey --file ") + db.path()), qPrintable(text));
        QVERIFY(!text.contains(dbsettings::defaultPassword()));
    }
    QVERIFY(dialogs.texts(DialogScript::Kind::Error).isEmpty());
}

void StartupLoginTest::wholeRunThroughTheExitQuestion()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("a"), 1);
    // The run starts from the database's folder with its key in the environment, as a user's start
    // would.
    ScopedCurrentDir cwd(db.folder());
    ScopedEnv key("PEDASSESS_DB_PASSWORD", db.password().toUtf8());
    DialogScript dialogs;
    bool sawMainWindow = false;
    QTimer mainWindowShown; // dies with this test
    mainWindowShown.setSingleShot(true);
    // The timer fires inside runProgram's event loop after login, while the main window is shown.
    // "Выход" and the title bar's close button are each answered No, and the window must stay. A
    // final "Выход" answered Yes ends the run.
    QObject::connect(&mainWindowShown, &QTimer::timeout, [&] {
        Form1& main = *refs::Form1;
        sawMainWindow = main.isVisible();
        dialogs.answerNext(false);
        main.f1->trigger(); // "Выход", answered No
        QVERIFY(main.isVisible());
        dialogs.answerNext(false);
        main.close(); // the title bar's close button, answered No
        QVERIFY(main.isVisible());
        dialogs.answerNext(true);
        main.f1->trigger();
    });
    int exitCode = -1;
    // withModal reaches the login window through refs::Form3 once runProgram has created it. It
    // logs in there and queues the main-window steps.
    withModal([] { return static_cast<QWidget*>(refs::Form3); }, [&] { exitCode = runProgram(*qApp); },
              [&] {
                  typeAndPress(*refs::Form3, QStringLiteral("a"));
                  // A zero timeout runs those steps on a later turn of the event loop, after the
                  // login has finished.
                  mainWindowShown.start(0);
              });
    // Ending through the question returns 0, unlike the start-up failures, which return 1. All
    // three questions were asked, and every scripted answer was used.
    QCOMPARE(exitCode, 0);
    QVERIFY(sawMainWindow);
    QCOMPARE(dialogs.texts(DialogScript::Kind::Question),
             QStringList(3, QStringLiteral("Вы уверены, что хотите выйти?")));
    QCOMPARE(dialogs.unanswered(), 0);
}

void StartupLoginTest::resultWindowEndsWithoutQuestion()
{
    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), QStringLiteral("a"), 1);
    DialogScript dialogs;
    Program program(db.path(), db.password());
    int ends = 0;
    // Counts the program's endings, so the test can show that closing the result window ends the
    // program exactly once.
    program.onEnd = [&] { ++ends; };
    QVERIFY(loginWith(program, [](Form3& form) { typeAndPress(form, QStringLiteral("a")); }));
    refs::Form1->show();
    refs::Form4->show();
    // Closing the result window ends the program without asking the exit question, so no dialog is
    // shown.
    refs::Form4->close();
    QCOMPARE(ends, 1);
    QVERIFY(!refs::Form4->isVisible());
    QVERIFY(dialogs.shown().isEmpty());
}

PEDASSESS_TEST_MAIN(StartupLoginTest)
#include "test_startup_login.moc"
