#include "testsupport.h"

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "kit/lookupcombobox.h"
#include "questionnaire/sectionpage.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

TempDatabase::TempDatabase(const QString& password, Made made) : password_(password)
{
    connection_ = SqliteConnection::open(path(), password_, SqliteConnection::Mode::CreateNew);
    schema::createTables(*connection_);
    if (made == Made::Today)
        answers::createTable(*connection_);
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
    return s.value(0, 0);
}

void useTestScreen(const char* name)
{
    const QByteArray chosen = qgetenv("PEDASSESS_TEST_SCREEN");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + PEDASSESS_TEST_SCREENS + '/'
                                       + (chosen.isEmpty() ? QByteArray(name) : chosen) + ".json");
}

bool loginWith(Program& program, const std::function<void(Form3&)>& interact)
{
    bool ok = false;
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
            QTest::qFail("the window was left open", __FILE__, __LINE__);
            shown->close();
        }
    });
    watch.start();
    open();
    if (!opened)
        QTest::qFail("the window did not open", __FILE__, __LINE__);
}

void withModal(QWidget* window, const std::function<void()>& open, const std::function<void()>& whileOpen)
{
    withModal([window] { return window; }, open, whileOpen);
}

void tick(Form1& main, int section, int option)
{
    main.sPageControl1->setCurrentIndex(section / 3);
    QTabWidget* aspects[] = {main.sPageControl2, main.sPageControl3, main.sPageControl4};
    aspects[section / 3]->setCurrentIndex(section % 3);
    QCheckBox* box = main.sectionPages[size_t(section)]->options()[size_t(option)];
    main.sScrollBox[size_t(section)]->ensureWidgetVisible(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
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
