/*
 * Runs the login dialog: the user picks a name from a lookup list, types a password and presses
 * "Войти". Checking a password hash is slow, so it runs on another thread with std::async: first
 * 300 ms after typing pauses or the name changes, then again on login, when the earlier result is
 * reused if nothing changed. While the check runs, the main window finishes its preparation. On
 * success, the greeting is set, the admin menu is hidden for role 1, and a password stored as
 * clear text is replaced by its hash. The dialog closes whatever the result; refs::LoginOk records
 * it.
 */
#include "app/Unit3.h"

#include "app/Unit1.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/passwords.h"
#include "data/statements.h"
#include "kit/appstyle.h"
#include "kit/controls.h"
#include "kit/handler.h"
#include "kit/logo.h"
#include "kit/lookupcombobox.h"
#include "kit/toolwindow.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <future>

Form3::Form3(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("..:: Авторизация ::.."));
    setFixedSize(466, 552);
    setFont(appstyle::tahoma(16));

    sImage1 = new QLabel(this);
    sImage1->setObjectName(QStringLiteral("sImage1"));
    sImage1->setGeometry(0, 0, 466, 265);
    sImage1->setAlignment(Qt::AlignCenter);
    sImage1->setAttribute(Qt::WA_TranslucentBackground);
    sImage1->setPixmap(makeLogo(240));

    sLabelFX1 =
        new QLabel(QStringLiteral("Оценка компетентности педагога на основе  профессионального стандарта"), this);
    sLabelFX1->setObjectName(QStringLiteral("sLabelFX1"));
    sLabelFX1->setGeometry(0, 282, 458, 89);
    sLabelFX1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    sLabelFX1->setWordWrap(true);
    sLabelFX1->setFont(appstyle::tahoma(19, true));
    auto* shadow = new QGraphicsDropShadowEffect(sLabelFX1);
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(4);
    shadow->setColor(QColor(0, 0, 0, 90));
    sLabelFX1->setGraphicsEffect(shadow);

    sLabel1 = new QLabel(QStringLiteral("Выберите свои ФИО"), this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->move(8, 358);

    sDBLookupComboBox1 = new LookupComboBox(this);
    sDBLookupComboBox1->setObjectName(QStringLiteral("sDBLookupComboBox1"));
    sDBLookupComboBox1->setGeometry(8, 382, 449, 27);
    connectGuarded(sDBLookupComboBox1, &QComboBox::currentIndexChanged, this, &Form3::pickName);

    sLabel2 = new QLabel(QStringLiteral("введите пароль"), this);
    sLabel2->setObjectName(QStringLiteral("sLabel2"));
    sLabel2->move(8, 422);

    sEdit1 = controls::lineEdit(this, "sEdit1", {8, 454, 449, 27});
    sEdit1->setAlignment(Qt::AlignCenter);
    sEdit1->setEchoMode(QLineEdit::Password);
    // The single-shot timer restarts on each edit, so a check starts only 300 ms after the last
    // keystroke. For example, three keys typed 100 ms apart start one check, 300 ms after the
    // third.
    typingPause_ = new QTimer(this);
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(300);
    connectGuarded(typingPause_, &QTimer::timeout, this, &Form3::verifyEarly);
    connectGuarded(sEdit1, &QLineEdit::textChanged, this, [this] { typingPause_->start(); });

    sBitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Войти"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setGeometry(8, 502, 201, 41);
    sBitBtn1->setDefault(true);
    connectGuarded(sBitBtn1, &QPushButton::clicked, this, &Form3::sBitBtn1Click);

    sBitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отменить"), this);
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    sBitBtn2->setGeometry(257, 502, 201, 41);
    sBitBtn2->setAutoDefault(false);
    connectGuarded(sBitBtn2, &QPushButton::clicked, this, &Form3::sBitBtn2Click);

    for (QLabel* label : {sLabel1, sLabel2})
        label->adjustSize();
    setTabOrder(sBitBtn1, sBitBtn2);
    setTabOrder(sBitBtn2, sDBLookupComboBox1);
    setTabOrder(sDBLookupComboBox1, sEdit1);
}

void Form3::bindNames()
{
    sDBLookupComboBox1->bind(*refs::DataModule2->DataSource1, columns::id, columns::fio);
}

void Form3::pickName(int index)
{
    // Moves ADOQuery1 to the picked user; an index of -1 (no selection) leaves the row where it
    // is.
    if (index >= 0)
        refs::DataModule2->ADOQuery1->locate(columns::id, sDBLookupComboBox1->keyAt(index));
    // The timer is created after this slot is connected, so it may not exist yet when this runs.
    if (typingPause_)
        typingPause_->start(); // the typed password is now another user's to check
}

void Form3::sBitBtn1Click()
{
    const Query& user = refs::CurrentUser();
    const QVariant stored = user.field(columns::pass);
    QString typed = sEdit1->text();
    // Without a current user row, no check runs and the login fails.
    refs::LoginOk = user.currentRow() >= 0 && verifyWhileThePagesAreLaidOut(stored, typed);
    if (refs::LoginOk) {
        refs::Form1->sLabel38->setText(QStringLiteral("Здравствуйте, ") + user.fieldText(columns::fio));
        const QVariant role = user.field(columns::role);
        bool isNumber = false;
        // Null and non-numeric roles keep the menu; only a role that reads as the integer 1 hides
        // it.
        if (!role.isNull() && role.toLongLong(&isNumber) == 1 && isNumber)
            refs::Form1->N2->menuAction()->setVisible(false);
        if (!passwords::isHash(stored.toString()))
            upgradeStoredPassword(typed);
        sEdit1->clear(); // the field lets go of the text: wiping ours overwrites the last copy
    }
    // Wiped on both paths, failed logins included.
    passwords::wipe(typed);
    // Closes on failure as well; the caller reads refs::LoginOk to know which.
    close();
}

std::shared_future<bool> Form3::verification(const QVariant& stored, const QString& typed)
{
    // The same user and the same text reuse the check already running or done, so an early check
    // saves the wait at login.
    if (latest_ && latest_->stored == stored && latest_->typed == typed)
        return latest_->matches;
    // Finished checks are let go. Unfinished ones are kept, because dropping the last reference to
    // a std::async result blocks until its thread ends.
    std::erase_if(abandoned_, [](const std::shared_future<bool>& done) {
        return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (latest_)
        abandoned_.push_back(latest_->matches);
    // The worker lets no exception out.
    latest_ = Verification{stored, typed, std::async(std::launch::async, [stored, typed]() noexcept {
                                              try {
                                                  return passwords::matches(stored, typed);
                                              } catch (...) {
                                                  return false;
                                              }
                                          }).share()};
    return latest_->matches;
}

void Form3::verifyEarly()
{
    const Query& user = refs::CurrentUser();
    if (user.currentRow() >= 0)
        verification(user.field(columns::pass), sEdit1->text());
}

bool Form3::verifyWhileThePagesAreLaidOut(const QVariant& stored, const QString& typed)
{
    // Verifying a hash takes a while: the main window is made ready meanwhile, hidden, and
    // shows only if the password matches.
    const std::shared_future<bool> matches = verification(stored, typed);
    if (refs::Form1)
        refs::Form1->prepareToShow();
    // Blocks only for whatever part of the check the main window's preparation did not cover.
    const bool result = matches.get();
    latest_.reset(); // no copy of the typed text outlives the check
    return result;
}

void Form3::upgradeStoredPassword(const QString& typed)
{
    // A clear-text password of an older file is replaced by its hash. Failing to do so
    // (a read-only file, say) must not refuse a correct login: it is tried again next time.
    try {
        // Both the id and the hash are taken from the current user row at call time, which
        // sBitBtn1Click has just checked.
        Query& update = *refs::DataModule2->ADOQuery9;
        update.setParams(params::newPassword(refs::CurrentUser().field(columns::id), passwords::hash(typed)));
        update.execSQL();
    } catch (const std::exception&) {
    }
}

void Form3::sBitBtn2Click()
{
    close();
}

void Form3::FormActivate()
{
    sDBLookupComboBox1->setFocus();
}

bool Form3::event(QEvent* event)
{
    // The combo box gets the focus each time the dialog becomes active again, not only when it
    // first shows.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void Form3::showEvent(QShowEvent* event)
{
    // The size and position are fitted before the base class shows the dialog.
    fitOnScreen(*this);
    QDialog::showEvent(event);
    FormActivate();
}

void Form3::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // A paint while hidden is prepareToShow() rendering the window into a pixmap.
    if (!shownOnScreen_ && isVisible()) {
        shownOnScreen_ = true;
        emit shownOnScreen();
    }
}

void Form3::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close the login window.
    if (event->key() == Qt::Key_Escape) {
        // Accepted and not passed on, so QDialog's own Escape handling never runs.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
