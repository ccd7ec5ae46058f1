// The users window: listing, adding, deleting, setting a new password; passwords never shown.

#include "admin/Unit5.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/passwords.h"
#include "kit/dialogs.h"
#include "kit/lookupcombobox.h"
#include "kit/querygrid.h"
#include "results/Unit6.h"
#include "results/Unit7.h"
#include "results/resultgrid.h"
#include "testsupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

namespace {

// The exact notice for a refused add; the adding test expects it as the only notice when the name
// or the password is empty.
const QString kNotAdded = QStringLiteral("Пользователь не добавлен. Проверьте данные.");

// Reads column 0 of every row of the grid's model from top to bottom, so comparing the result also
// checks the order in which users are listed.
QStringList names(const QueryGrid& grid)
{
    QStringList values;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        values << grid.model()->index(row, 0).data().toString();
    return values;
}

// Opens the users window through the main window's N1 menu action under withModal, runs the checks
// on it, and closes it afterwards, so callers never close the window themselves.
void inUsers(const std::function<void(Form5&)>& inside)
{
    withModal(
        refs::Form5, [] { refs::Form1->N1->trigger(); },
        [&] {
            inside(*refs::Form5);
            refs::Form5->close();
        });
}

// Types the name and the password into the first two edits and presses the add button; any dialog
// that follows is recorded, or answered, by the session's DialogScript.
void add(Form5& form, const QString& name, const QString& password)
{
    typeText(form.sEdit1, name);
    typeText(form.sEdit2, password);
    QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
}

// Reads the raw pass column for a user, with the name bound as :f so names with quotes work; the
// value is null for a user who was stored without a password.
QVariant storedPass(TempDatabase& db, const QString& fio)
{
    return db.scalar(QStringLiteral("select pass from users where fio = :f"), {{"f", fio}});
}

// Three users: the administrator with a hashed "adm" and 2 as the last argument, one whose clear
// text "старый" is stored as is so tests can check it is never shown or changed, and one with a
// null password.
struct AdminSession {
    TempDatabase db;
    DialogScript dialogs;
    // Empty until start(); tests reset it to end the run before logging in again.
    std::unique_ptr<Program> program;
    explicit AdminSession(Connection::Engine engine = Connection::Engine::Sqlite) : db(engine)
    {
        db.addUser(QStringLiteral("Администратор"), passwords::hash(QStringLiteral("adm")), 2);
        db.addUser(QStringLiteral("Борисова Вера"), QStringLiteral("старый"), 1);
        db.addUser(QStringLiteral("Без пароля"), QVariant(), 1);
    }
    // Logs in as the administrator with "adm", the clear text behind the stored hash.
    void start() { program = startAs(db, QStringLiteral("Администратор"), QStringLiteral("adm")); }
};

} // namespace

// Each slot with a _data partner that calls addEngineRows runs once per database engine.
class AdminTest : public QObject {
    Q_OBJECT
private slots:
    void windowAndMask();
    void noWindowExposesAPassword();
    void adding_data();
    void adding();
    void addedUserLogsInOnlyAtTheNextStart_data() { addEngineRows(); }
    void addedUserLogsInOnlyAtTheNextStart();
    void deleting_data() { addEngineRows(); }
    void deleting();
    void labelFollowsTheHighlightedRow();
    void failedStatementsKeepTheTexts();
    void settingANewPassword_data() { addEngineRows(); }
    void settingANewPassword();
};

void AdminTest::windowAndMask()
{
    AdminSession s;
    s.start();
    inUsers([&](Form5& form) {
        // Checks the window's fixed size.
        QCOMPARE(form.size(), QSize(871, 550));
        QCOMPARE(form.windowTitle(), QStringLiteral("Пользователи"));
        // The three users appear in alphabetical order.
        QCOMPARE(names(*form.sDBGrid1), QStringList({"Администратор", "Без пароля", "Борисова Вера"}));
        // The label names the highlighted row, which is the first row when the window opens.
        QCOMPARE(form.sLabel5->text(), QStringLiteral("Администратор"));
        // Neither the clear text nor the hash is ever shown, also not as a tooltip.
        QAbstractItemModel& model = *form.sDBGrid1->model();
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Пароль"));
        // Any stored password is masked, whether it is a hash (row 0) or clear text (row 2); only
        // the null password of row 1 shows as empty.
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("••••••"));
        QCOMPARE(model.index(1, 1).data().toString(), QString());
        QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("••••••"));
        // Scans every cell in the display and tooltip roles for either a hash marker or the clear
        // text.
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
                    const QString shown = model.index(r, c).data(role).toString();
                    QVERIFY(!shown.contains(QStringLiteral("argon2")) && !shown.contains(QStringLiteral("старый")));
                }
        // Cells cannot be edited, and a title click does nothing.
        QCOMPARE(form.sDBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The click at (20, 8) lands inside the first header section; afterwards the query stays
        // unsorted and the first row is unchanged.
        QTest::mouseClick(form.sDBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
        QCOMPARE(form.sDBGrid1->query().sort(), QString());
        QCOMPARE(names(*form.sDBGrid1).first(), QStringLiteral("Администратор"));
    });
}

// What accessibility clients read of the users, statistics and own results windows: names
// and masks, never a stored password or its hash (the statistics query holds both).
void AdminTest::noWindowExposesAPassword()
{
    AdminSession s;
    // Gives Borisova Vera a result, with nine scores of 50, so that she also appears in the
    // statistics window.
    s.db.addResult(s.db.scalar(QStringLiteral("select id from users where fio = 'Борисова Вера'")).toLongLong(),
                   QStringLiteral("2026-01-01 10:00:00"), {50, 50, 50, 50, 50, 50, 50, 50, 50});
    s.start();
    // The name must be among the accessible texts, which proves the texts were actually read; none
    // of them may hold "$argon2" or the clear text. A failure message names the window and the
    // offending text.
    const auto expectNoSecret = [](QWidget& window, const QString& aName) {
        const QStringList texts = accessibleTexts(window);
        QVERIFY2(texts.contains(aName), qPrintable(window.objectName()));
        for (const QString& text : texts)
            QVERIFY2(!text.contains(QStringLiteral("$argon2")) && !text.contains(QStringLiteral("старый")),
                     qPrintable(window.objectName() + QStringLiteral(": ") + text));
    };
    inUsers([&](Form5& form) {
        expectNoSecret(form, QStringLiteral("Борисова Вера"));
        // The mask itself is exposed to accessibility clients.
        QVERIFY(accessibleTexts(form).contains(QStringLiteral("••••••")));
        // Nor do the grid's cells give the hash out in any role.
        for (int row = 0; row < form.sDBGrid1->model()->rowCount(); ++row)
            for (int role = 0; role < Qt::UserRole; ++role)
                QVERIFY(
                    !form.sDBGrid1->model()->index(row, 1).data(role).toString().contains(QStringLiteral("$argon2")));
    });
    // N3 opens the statistics window, whose query holds both kinds of stored password.
    withModal(
        refs::Form7, [] { refs::Form1->N3->trigger(); },
        [&] {
            expectNoSecret(*refs::Form7, QStringLiteral("Борисова Вера"));
            refs::Form7->close();
        });
}

// Builds one row for each engine and case. Empty fields are refused, but blanks are accepted, so
// the check is for emptiness, not for whitespace. A duplicate name is also accepted, and quotes
// and semicolons are stored exactly as typed.
void AdminTest::adding_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("added");
    const struct {
        const char* tag;
        QString name;
        QString password;
        bool added;
    } cases[] = {
        {"empty name", "", "пароль", false},
        {"empty password", "Петров Пётр", "", false},
        {"blanks only", "   ", " ", true},
        {"a name that exists", "Борисова Вера", "другой", true},
        {"quotes, semicolons, Cyrillic", "О'Нил \"Ёж\"; drop table users;", "п'а\"р;оль --", true},
    };
    // Row tags have the form "engine: case".
    for (const Connection::Engine engine : allEngines())
        for (const auto& c : cases)
            QTest::addRow("%s: %s", qPrintable(engineName(engine)), c.tag) << engine << c.name << c.password << c.added;
}

void AdminTest::adding()
{
    QFETCH(Connection::Engine, engine);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, added);
    AdminSession s(engine);
    s.start();
    // The user count is taken from the database before the window opens.
    const int before = s.db.scalar(QStringLiteral("select count(*) from users")).toInt();
    inUsers([&](Form5& form) {
        add(form, name, password);
        // On a refused add, only the notice appears: the fields keep their texts and the grid
        // keeps its rows.
        if (!added) {
            QCOMPARE(s.dialogs.texts(DialogScript::Kind::Notice), QStringList{kNotAdded});
            QCOMPARE(form.sEdit1->text(), name); // the fields keep their texts
            QCOMPARE(form.sEdit2->text(), password);
            QCOMPARE(form.sDBGrid1->model()->rowCount(), before);
            return;
        }
        // On success, the fields are cleared, the list is read again with the new row, and the
        // first row is highlighted and named by the label.
        QCOMPARE(s.dialogs.texts(DialogScript::Kind::Notice), QStringList{"Пользователь добавлен."});
        QCOMPARE(form.sEdit1->text(), QString());
        QCOMPARE(form.sEdit2->text(), QString());
        QCOMPARE(form.sDBGrid1->model()->rowCount(), before + 1); // listed at once, by name
        QVERIFY(names(*form.sDBGrid1).contains(name));
        QCOMPARE(form.sDBGrid1->query().currentRow(), 0);
        QCOMPARE(form.sLabel5->text(), names(*form.sDBGrid1).first());
    });
    // Checked again in the database, outside the window.
    QCOMPARE(s.db.scalar(QStringLiteral("select count(*) from users")).toInt(), before + (added ? 1 : 0));
    if (added) {
        // Newest first, so in the duplicate-name case row 0 is the user just added, not the one
        // seeded earlier.
        const Snapshot rows = s.db.connection().fetch(
            QStringLiteral("select pass, id_dolg, id_rol from users where fio = :f order by id desc"), {{"f", name}});
        const QVariantList row = rows.row(0);
        // The hash must match the typed password, and both id_dolg and id_rol of the new user are
        // 1.
        QVERIFY(passwords::isHash(row[0].toString())); // never the clear text
        QVERIFY(passwords::matches(row[0], password));
        QCOMPARE(row[1].toInt(), 1);
        QCOMPARE(row[2].toInt(), 1);
    }
}

void AdminTest::addedUserLogsInOnlyAtTheNextStart()
{
    QFETCH(Connection::Engine, engine);
    AdminSession s(engine);
    s.start();
    inUsers([](Form5& form) { add(form, QStringLiteral("Новикова Ольга"), QStringLiteral("нов")); });
    // The login list of this run is read once.
    QCOMPARE(refs::DataModule2->ADOQuery1->recordCount(), 3);
    // Ending the run lets the next startAs read the users again, and the new user can then log in.
    s.program.reset();
    auto next = startAs(s.db, QStringLiteral("Новикова Ольга"), QStringLiteral("нов"));
    QCOMPARE(refs::CurrentUser().fieldText(QStringLiteral("fio")), QStringLiteral("Новикова Ольга"));
    // The N2 menu is hidden for the newly added user.
    QVERIFY(!refs::Form1->N2->menuAction()->isVisible());
}

void AdminTest::deleting()
{
    QFETCH(Connection::Engine, engine);
    AdminSession s(engine);
    const qint64 vera = s.db.scalar(QStringLiteral("select id from users where fio = 'Борисова Вера'")).toLongLong();
    // This result must outlive its user's deletion.
    s.db.addResult(vera, "2026-01-01 10:00:00", {50, 50, 50, 50, 50, 50, 50, 50, 50});
    s.start();
    inUsers([&](Form5& form) {
        QueryGrid& grid = *form.sDBGrid1;
        // Row 2 is Borisova Vera in the sorted list.
        grid.selectRow(2);
        QCOMPARE(form.sLabel5->text(), QStringLiteral("Борисова Вера"));
        // Answering No leaves all three rows.
        s.dialogs.answerNext(false);
        QTest::mouseClick(form.sBitBtn2, Qt::LeftButton);
        QCOMPARE(grid.model()->rowCount(), 3);
        s.dialogs.answerNext(true);
        QTest::mouseClick(form.sBitBtn2, Qt::LeftButton);
        QCOMPARE(names(grid), QStringList({"Администратор", "Без пароля"}));
        // Both presses asked the same question; only the second, answered Yes, deleted the row.
        QCOMPARE(s.dialogs.texts(DialogScript::Kind::Question),
                 QStringList(2, QStringLiteral("Вы уверены, что хотите удалить?")));
        QVERIFY(s.dialogs.texts(DialogScript::Kind::Notice).isEmpty()); // no message follows a deletion
        // The administrator deletes their own row; the run goes on.
        grid.selectRow(0);
        s.dialogs.answerNext(true);
        QTest::mouseClick(form.sBitBtn2, Qt::LeftButton);
        s.dialogs.answerNext(true);
        QTest::mouseClick(form.sBitBtn2, Qt::LeftButton);
        QCOMPARE(grid.model()->rowCount(), 0);
        // With no rows left, the label is empty.
        QCOMPARE(form.sLabel5->text(), QString());
        // With an empty grid nothing is deleted and nothing fails.
        s.dialogs.answerNext(true);
        QTest::mouseClick(form.sBitBtn2, Qt::LeftButton);
        QVERIFY(s.dialogs.texts(DialogScript::Kind::Error).isEmpty());
    });
    // The logged-in user is kept even though that row was deleted.
    QCOMPARE(refs::CurrentUser().fieldText(QStringLiteral("fio")), QStringLiteral("Администратор"));
    // The deleted user's results stay in the table but leave the statistics.
    QCOMPARE(s.db.scalar(QStringLiteral("select count(*) from rez")).toInt(), 1);
    withModal(
        refs::Form7, [] { refs::Form1->N3->trigger(); },
        [] {
            QCOMPARE(refs::Form7->sDBGrid1->model()->rowCount(), 0);
            refs::Form7->close();
        });
}

void AdminTest::labelFollowsTheHighlightedRow()
{
    AdminSession s;
    s.start();
    inUsers([&](Form5& form) {
        QueryGrid& grid = *form.sDBGrid1;
        grid.setFocus();
        // Key_Down moves the highlight to row 1, and both sLabel5 and sLabel7 follow it.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(form.sLabel5->text(), QStringLiteral("Без пароля"));
        QCOMPARE(form.sLabel7->text(), QStringLiteral("Без пароля"));
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(form.sLabel5->text(), QStringLiteral("Борисова Вера"));
        // Clicking the centre of row 0 moves the label back to the first user.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 0)).center());
        QCOMPARE(form.sLabel5->text(), QStringLiteral("Администратор"));
        // Key_End leaves the highlight on the last row before the add.
        QTest::keyClick(&grid, Qt::Key_End);
        add(form, QStringLiteral("Аверина Юлия"), QStringLiteral("ю"));
        // "Аверина" sorts first, so after the reload the highlighted first row is the new user
        // rather than the last row.
        QCOMPARE(form.sLabel5->text(), QStringLiteral("Аверина Юлия")); // the first row after the list is read again
        // Deletes that highlighted new user, which brings the label back to the administrator.
        s.dialogs.answerNext(true);
        QTest::mouseClick(form.sBitBtn2, Qt::LeftButton);
        QCOMPARE(form.sLabel5->text(), QStringLiteral("Администратор"));
    });
    // Reopening names the highlighted row again.
    inUsers([](Form5& form) { QCOMPARE(form.sLabel5->text(), QStringLiteral("Администратор")); });
}

// The triggers use SQLite syntax, which fits the session's default Sqlite engine; each one aborts
// its statement with its own message.
void AdminTest::failedStatementsKeepTheTexts()
{
    AdminSession s;
    s.db.connection().execute(QStringLiteral("create trigger no_insert before insert on users begin "
                                             "select raise(abort, 'запись запрещена'); end"),
                              {});
    s.db.connection().execute(QStringLiteral("create trigger no_delete before delete on users begin "
                                             "select raise(abort, 'удаление запрещено'); end"),
                              {});
    s.db.connection().execute(QStringLiteral("create trigger no_update before update on users begin "
                                             "select raise(abort, 'изменение запрещено'); end"),
                              {});
    s.start();
    inUsers([&](Form5& form) {
        add(form, QStringLiteral("Петров Пётр"), QStringLiteral("п"));
        // The failed insert gives exactly one error, which carries the trigger's text, and no
        // success notice.
        QVERIFY(s.dialogs.texts(DialogScript::Kind::Error).size() == 1
                && s.dialogs.texts(DialogScript::Kind::Error).first().contains(QStringLiteral("запись запрещена")));
        QVERIFY(s.dialogs.texts(DialogScript::Kind::Notice).isEmpty());
        QCOMPARE(form.sEdit1->text(), QStringLiteral("Петров Пётр"));
        QCOMPARE(form.sEdit2->text(), QStringLiteral("п"));
        form.sDBGrid1->selectRow(2);
        s.dialogs.answerNext(true);
        QTest::mouseClick(form.sBitBtn2, Qt::LeftButton);
        QVERIFY(s.dialogs.texts(DialogScript::Kind::Error).last().contains(QStringLiteral("удаление запрещено")));
        // A failed delete does not reload the list, so the highlight and the three rows stay.
        QCOMPARE(form.sDBGrid1->query().currentRow(), 2); // not refreshed
        QCOMPARE(form.sDBGrid1->model()->rowCount(), 3);
        typeText(form.sEdit3, QStringLiteral("новый"));
        s.dialogs.answerNext(true);
        QTest::mouseClick(form.sBitBtn3, Qt::LeftButton);
        QVERIFY(s.dialogs.texts(DialogScript::Kind::Error).last().contains(QStringLiteral("изменение запрещено")));
        // None of the three failed actions produced a notice, and the new-password text is kept.
        QCOMPARE(s.dialogs.texts(DialogScript::Kind::Notice), QStringList());
        QCOMPARE(form.sEdit3->text(), QStringLiteral("новый"));
        QCOMPARE(form.sDBGrid1->query().currentRow(), 2);
    });
    // The failed update left the stored clear text untouched.
    QCOMPARE(storedPass(s.db, QStringLiteral("Борисова Вера")).toString(), QStringLiteral("старый"));
}

void AdminTest::settingANewPassword()
{
    QFETCH(Connection::Engine, engine);
    AdminSession s(engine);
    s.start();
    inUsers([&](Form5& form) {
        form.sDBGrid1->selectRow(1); // "Без пароля"
        // With an empty new password, pressing the button only gives the notice and asks no
        // question; the two questions counted later come from the next two presses.
        QTest::mouseClick(form.sBitBtn3, Qt::LeftButton);
        QCOMPARE(s.dialogs.texts(DialogScript::Kind::Notice), QStringList{"Пароль не изменён. Проверьте данные."});
        typeText(form.sEdit3, QStringLiteral("Новый 1"));
        // The seven characters of "Новый 1" are echoed as seven asterisks.
        QCOMPARE(form.sEdit3->displayText(), QStringLiteral("*******"));
        // Answering No leaves the password null.
        s.dialogs.answerNext(false);
        QTest::mouseClick(form.sBitBtn3, Qt::LeftButton);
        QVERIFY(storedPass(s.db, QStringLiteral("Без пароля")).isNull());
        s.dialogs.answerNext(true);
        QTest::mouseClick(form.sBitBtn3, Qt::LeftButton);
        QCOMPARE(s.dialogs.texts(DialogScript::Kind::Question),
                 QStringList(2, QStringLiteral("Вы уверены, что хотите сменить пароль?")));
        QCOMPARE(s.dialogs.texts(DialogScript::Kind::Notice).last(), QStringLiteral("Пароль изменён."));
        // After the change, the edit is cleared, the same user stays selected, and the cell now
        // shows the mask.
        QCOMPARE(form.sEdit3->text(), QString());
        QCOMPARE(form.sLabel7->text(), QStringLiteral("Без пароля")); // still the same user
        QCOMPARE(form.sDBGrid1->model()->index(1, 1).data().toString(), QStringLiteral("••••••"));
    });
    // The stored value matches the new password, and Borisova's clear text is unchanged.
    QVERIFY(passwords::matches(storedPass(s.db, QStringLiteral("Без пароля")), QStringLiteral("Новый 1")));
    QCOMPARE(storedPass(s.db, QStringLiteral("Борисова Вера")).toString(), QStringLiteral("старый"));
}

PEDASSESS_TEST_MAIN(AdminTest)
#include "test_admin.moc"
