/*
 * Runs the users window: a grid lists the users with their passwords masked, and three panels
 * beside it add a user, delete the highlighted user and set a new password for them. The
 * constructor builds the widgets and connects each button to its handler. It also connects the
 * grid query's row changes to showHighlightedUser, so both name labels follow the grid. Each
 * handler fills a prepared DataModule2 query with params, runs it, then requeries ADOQuery3 so the
 * grid shows the change.
 */
#include "admin/Unit5.h"

#include "data/Unit2.h"
#include "data/passwords.h"
#include "data/statements.h"
#include "kit/appstyle.h"
#include "kit/controls.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/querygrid.h"
#include "kit/refs.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Shown when the add form is sent with an empty name or password; the fields keep their text so it
// can be corrected.
const QString kNotAdded = QStringLiteral("Пользователь не добавлен. Проверьте данные.");
// Shown when there is no new password or no highlighted user.
const QString kNotChanged = QStringLiteral("Пароль не изменён. Проверьте данные.");

// Two columns, 181 and 100 wide, fill 281 of the grid's 320 pixels. The password column passes
// every stored value through passwordMask, so the grid never shows stored text.
std::vector<GridColumn> userColumns()
{
    const QFont title = appstyle::tahoma(13, true);
    const QFont cell = appstyle::tahoma(13);
    return {{columns::fio, QStringLiteral("ФИО"), 181, Qt::AlignLeft, title, cell},
            {columns::pass, QStringLiteral("Пароль"), 100, Qt::AlignCenter, title, cell, passwordMask}};
}

} // namespace

// Null and empty give an empty cell. Any other value gives the same six dots, so the mask tells
// nothing about the password's length.
QString passwordMask(const QVariant& stored)
{
    return stored.isNull() || stored.toString().isEmpty() ? QString() : QStringLiteral("••••••");
}

Form5::Form5(QWidget* parent) : ToolWindow(QStringLiteral("Пользователи"), 871, 550, 13, parent)
{
    setObjectName(QStringLiteral("Form5"));
    // The grid fills the window's left 320 pixels at full height; the three panels start at x =
    // 320.
    sDBGrid1 = new QueryGrid(*refs::DataModule2->DataSource3, userColumns(), this);
    sDBGrid1->setGeometry(0, 0, 320, height());

    sPanel1 = controls::panel(this, "sPanel1", {320, 0, 553, 113});
    sLabel1 = controls::label(sPanel1, "sLabel1", QStringLiteral("Добавить пользователя"), {16, 8},
                              appstyle::tahoma(13, true));
    sLabel2 = controls::label(sPanel1, "sLabel2", QStringLiteral("ФИО"), {16, 40});
    sLabel3 = controls::label(sPanel1, "sLabel3", QStringLiteral("Пароль"), {16, 64});
    sEdit1 = controls::lineEdit(sPanel1, "sEdit1", {80, 40, 345, 24});
    sEdit2 = controls::lineEdit(sPanel1, "sEdit2", {80, 72, 345, 24});
    sBitBtn1 = controls::button(sPanel1, "sBitBtn1", QStringLiteral("Добавить"), {440, 40, 97, 56});

    sPanel2 = controls::panel(this, "sPanel2", {320, 114, 553, 107});
    sLabel4 = controls::label(sPanel2, "sLabel4", QStringLiteral("ФИО"), {16, 16});
    sLabel5 = controls::label(sPanel2, "sLabel5", QString(), {80, 16});
    sBitBtn2 = controls::button(sPanel2, "sBitBtn2", QStringLiteral("Удалить"), {440, 24, 97, 57});

    // An administrator cannot read a forgotten password, only set a new one.
    sPanel3 = controls::panel(this, "sPanel3", {320, 222, 553, 107});
    sLabel6 = controls::label(sPanel3, "sLabel6", QStringLiteral("ФИО"), {16, 16});
    sLabel7 = controls::label(sPanel3, "sLabel7", QString(), {80, 16});
    sLabel8 = controls::label(sPanel3, "sLabel8", QStringLiteral("Новый пароль"), {16, 48});
    sEdit3 = controls::lineEdit(sPanel3, "sEdit3", {120, 46, 305, 24});
    sEdit3->setEchoMode(QLineEdit::Password);
    sBitBtn3 = controls::button(sPanel3, "sBitBtn3", QStringLiteral("Сменить пароль"), {440, 24, 105, 57});

    // Fixed at 345 so that a long name wraps instead of widening: 80 + 345 = 425 ends before the
    // buttons at x = 440.
    for (QLabel* name : {sLabel5, sLabel7}) {
        name->setFixedWidth(345);
        name->setWordWrap(true);
    }
    connectGuarded(sBitBtn1, &QPushButton::clicked, this, &Form5::sBitBtn1Click);
    connectGuarded(sBitBtn2, &QPushButton::clicked, this, &Form5::sBitBtn2Click);
    connectGuarded(sBitBtn3, &QPushButton::clicked, this, &Form5::sBitBtn3Click);
    // The names shown are always the highlighted row's, whatever moved it.
    connectGuarded(&sDBGrid1->query(), &Query::currentRowChanged, this, &Form5::showHighlightedUser);

    setTabOrder(sDBGrid1, sEdit1);
    setTabOrder(sEdit1, sEdit2);
    setTabOrder(sEdit2, sBitBtn1);
    setTabOrder(sBitBtn1, sBitBtn2);
    setTabOrder(sBitBtn2, sEdit3);
    setTabOrder(sEdit3, sBitBtn3);
}

void Form5::showHighlightedUser()
{
    // The same text goes to both panels, so delete and change-password always name one user.
    const QString fio = sDBGrid1->query().fieldText(columns::fio);
    for (QLabel* name : {sLabel5, sLabel7}) {
        name->setText(fio);
        // With word wrap on, this grows the label's height to fit a name that takes several lines.
        name->adjustSize();
    }
}

void Form5::showEvent(QShowEvent* event)
{
    // Row-change signals come only on a change, so the labels are filled here as well, for the row
    // already current when the window opens.
    showHighlightedUser();
    ToolWindow::showEvent(event);
}

void Form5::sBitBtn1Click()
{
    // Both fields are required; no query runs otherwise.
    if (sEdit1->text().isEmpty() || sEdit2->text().isEmpty()) {
        Dialogs::notify(this, kNotAdded);
        return;
    }
    Query& add = *refs::DataModule2->ADOQuery4;
    // Only the hash of the typed password reaches the database, never the text.
    add.setParams(params::newUser(sEdit1->text(), passwords::hash(sEdit2->text())));
    add.execSQL();
    Dialogs::notify(this, QStringLiteral("Пользователь добавлен."));
    // The users list is run again so that the new user appears in the grid.
    refs::DataModule2->ADOQuery3->requery();
    // The fields are cleared only after a successful add.
    sEdit1->clear();
    sEdit2->clear();
}

void Form5::sBitBtn2Click()
{
    if (!Dialogs::ask(this, QStringLiteral("Вы уверены, что хотите удалить?")))
        return;
    Query& users = *refs::DataModule2->ADOQuery3;
    Query& remove = *refs::DataModule2->ADOQuery5;
    // The user deleted is the current row of ADOQuery3, the row the name labels show.
    remove.setParams(params::user(users.field(columns::id)));
    remove.execSQL();
    users.requery();
}

void Form5::sBitBtn3Click()
{
    Query& users = *refs::DataModule2->ADOQuery3;
    // A current row of -1 means no user is highlighted, so there is nobody to update.
    if (sEdit3->text().isEmpty() || users.currentRow() < 0) {
        Dialogs::notify(this, kNotChanged);
        return;
    }
    if (!Dialogs::ask(this, QStringLiteral("Вы уверены, что хотите сменить пароль?")))
        return;
    // The id is kept before requery, because running the list again moves the current row; locate
    // then puts the highlight back on the same user.
    const QVariant id = users.field(columns::id);
    Query& update = *refs::DataModule2->ADOQuery9;
    update.setParams(params::newPassword(id, passwords::hash(sEdit3->text())));
    update.execSQL();
    Dialogs::notify(this, QStringLiteral("Пароль изменён."));
    sEdit3->clear();
    users.requery(); // the mask of a user who had no password
    users.locate(columns::id, id);
}
