#pragma once

#include "kit/toolwindow.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QueryGrid;

// The users window: lists the users, adds ordinary users, deletes users and sets a new
// password. Passwords are never shown: the grid shows a mask for a user who has one.
class Form5 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form5(QWidget* parent = nullptr);

    // The users, over the users window's own query.
    QueryGrid* sDBGrid1;
    // The add form.
    QFrame* sPanel1;
    // "Добавить пользователя".
    QLabel* sLabel1;
    // "ФИО".
    QLabel* sLabel2;
    // "Пароль".
    QLabel* sLabel3;
    // The new user's full name.
    QLineEdit* sEdit1;
    // The new user's password.
    QLineEdit* sEdit2;
    // "Добавить".
    QPushButton* sBitBtn1;
    // The delete form.
    QFrame* sPanel2;
    // "ФИО".
    QLabel* sLabel4;
    // The highlighted user's name: the one "Удалить" deletes.
    QLabel* sLabel5;
    // "Удалить".
    QPushButton* sBitBtn2;
    // The password form.
    QFrame* sPanel3;
    // "ФИО".
    QLabel* sLabel6;
    // The highlighted user's name: the one whose password "Сменить пароль" sets.
    QLabel* sLabel7;
    // "Новый пароль".
    QLabel* sLabel8;
    // The new password.
    QLineEdit* sEdit3;
    // "Сменить пароль".
    QPushButton* sBitBtn3;

    void sBitBtn1Click();
    void sBitBtn2Click();
    void sBitBtn3Click();

protected:
    // Names the highlighted user whenever the window opens; the list is not run again.
    void showEvent(QShowEvent* event) override;

private:
    void showHighlightedUser();
};

// What the users grid shows for a stored password: a mask, or nothing when there is none.
QString passwordMask(const QVariant& stored);
