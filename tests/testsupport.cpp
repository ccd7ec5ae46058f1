#include "testsupport.h"

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "kit/lookupcombobox.h"
#include "app/program.h"
#include "data/schema.h"
#include "data/statements.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

TempDatabase::TempDatabase(const QString& password) : password_(password)
{
    connection_ = SqliteConnection::open(path(), password_, SqliteConnection::Mode::CreateNew);
    schema::createTables(*connection_);
}

qint64 TempDatabase::addUser(const QString& fio, const QVariant& pass, const QVariant& role)
{
    connection_->execute(sql::addUserWithRole, params::newUserWithRole(fio, pass, role));
    return scalar(QStringLiteral("select max(id) from users")).toLongLong();
}

qint64 TempDatabase::addResult(qint64 userId, const QString& dat, const QList<int>& percentages)
{
    SectionPercentages values{};
    for (size_t s = 0; s < values.size(); ++s)
        values[s] = percentages.value(int(s));
    connection_->execute(sql::storeDatedResult, params::datedResult(userId, values, dat));
    return scalar(QStringLiteral("select max(id) from rez")).toLongLong();
}

QVariant TempDatabase::scalar(const QString& sql, const ParamMap& params)
{
    const Snapshot s = connection_->fetch(sql, params);
    return s.rows.isEmpty() ? QVariant() : s.rows.first().value(0);
}

bool loginWith(Program& program, const std::function<void(Form3&)>& interact)
{
    QTimer::singleShot(0, [&] {
        Form3& form = *refs::Form3;
        interact(form);
        if (form.isVisible())
            form.close();
    });
    return program.login();
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
}

void withModal(const std::function<void()>& open, const std::function<void()>& whileOpen)
{
    QTimer timer; // dies with this call
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, whileOpen);
    timer.start(0);
    open();
}

std::unique_ptr<Program> startAs(TempDatabase& db, const QString& fio, const QString& password, int* ends)
{
    auto program = std::make_unique<Program>(db.path(), db.password());
    program->onEnd = [ends] {
        if (ends)
            ++*ends;
    };
    const bool ok = loginWith(*program, [&](Form3& form) {
        form.sDBLookupComboBox1->setCurrentIndex(form.sDBLookupComboBox1->findText(fio));
        typeText(form.sEdit1, password);
        QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
    });
    if (!ok)
        qFatal("login as %s failed", qPrintable(fio));
    refs::Form1->show();
    if (!QTest::qWaitForWindowExposed(refs::Form1))
        qFatal("main window not shown");
    return program;
}
