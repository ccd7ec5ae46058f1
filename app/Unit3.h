#pragma once

#include <QDialog>
#include <QVariant>
#include <future>
#include <optional>
#include <vector>

class LookupComboBox;
class QTimer;
class QGraphicsDropShadowEffect;
class QLabel;
class QLineEdit;
class QPushButton;

// The login window: the user picks their name and types their password; one press of
// "Войти" either logs them in or ends the program.
class Form3 : public QDialog {
    Q_OBJECT
public:
    // Builds the window without data, so that it is built while the database opens.
    explicit Form3(QWidget* parent = nullptr);
    // Fills the name list from the data module's login query.
    void bindNames();

    // The logo.
    QLabel* sImage1;
    // The program's title, with a drop shadow.
    QLabel* sLabelFX1;
    // "Выберите свои ФИО".
    QLabel* sLabel1;
    // The names of all users (the login query).
    LookupComboBox* sDBLookupComboBox1;
    // "введите пароль".
    QLabel* sLabel2;
    // The password, shown as "*".
    QLineEdit* sEdit1;
    // "Войти": the default button.
    QPushButton* sBitBtn1;
    // "Отменить".
    QPushButton* sBitBtn2;

    void sBitBtn1Click();
    void sBitBtn2Click();
    void FormActivate();

signals:
    // The window has been painted on the screen for the first time: work that would have
    // delayed that may begin.
    void shownOnScreen();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // One check of a typed password against a stored one, running or done on a worker.
    struct Verification {
        QVariant stored;
        QString typed;
        std::shared_future<bool> matches;
    };

    bool shownOnScreen_ = false;

    void pickName(int index);
    // Starts checking what is typed when the typing pauses, so that "Войти" seldom waits
    // for the key derivation.
    void verifyEarly();
    std::shared_future<bool> verification(const QVariant& stored, const QString& typed);
    bool verifyWhileThePagesAreLaidOut(const QVariant& stored, const QString& typed);
    void upgradeStoredPassword(const QString& typed);

    QTimer* typingPause_ = nullptr;
    std::optional<Verification> latest_;
    // Checks still running for texts no longer typed: dropping one would wait for it.
    std::vector<std::shared_future<bool>> abandoned_;
};
