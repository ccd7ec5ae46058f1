// Database failures at start-up and at "Завершить", on real files: each names its cause in
// Russian with the engine's text beneath, writes nothing, and at "Завершить" keeps the
// ticks and the main window.

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/program.h"
#include "data/passwords.h"
#include "kit/dialogs.h"
#include "questionnaire/Unit4.h"
#include "questionnaire/sectionpage.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int storedRows(const QString& path, const QString& password)
{
    return int(SqliteConnection::open(path, password)
                   ->fetch(QStringLiteral("select count(*) from rez"), {})
                   .value(0, 0)
                   .toLongLong());
}

const QList<QPair<int, int>> kTicks{{0, 0}, {0, 3}, {4, 1}, {8, 0}};
const QString kStartAgain = QStringLiteral("запустите программу снова");
const QString kRepeat = QStringLiteral("повторите действие: всё, что вы отметили и ввели, осталось на месте");

} // namespace

class DbErrorsTest : public QObject {
    Q_OBJECT
private slots:
    void failures_data();
    void failures();
};

void DbErrorsTest::failures_data()
{
    QTest::addColumn<QString>("when");   // "start" or "finish"
    QTest::addColumn<QString>("phrase"); // the cause's own words
    QTest::addColumn<QString>("todo");
    QTest::addColumn<QString>("engine"); // shown beneath; empty where the engine said nothing

    const QString start = kStartAgain;
    const QString again = kRepeat;
    QTest::newRow("missing") << "start"
                             << "не найден" << start << "unable to open database file";
    QTest::newRow("empty") << "start"
                           << "пуст." << start << "";
    QTest::newRow("foreign") << "start"
                             << "не база данных программы" << start << "file is encrypted or is not a database";
    QTest::newRow("no tables of the program") << "start"
                                              << "не база данных программы" << start << "";
    QTest::newRow("damaged") << "start"
                             << "повреждён" << start << "database disk image is malformed";
    QTest::newRow("wrong key") << "start"
                               << "неверный пароль базы данных" << start << "file is encrypted or is not a database";
    QTest::newRow("folder") << "start"
                            << "находится папка" << start << "unable to open database file";
    QTest::newRow("locked at start") << "start"
                                     << "занята другой программой" << start << "database is locked";
    QTest::newRow("locked") << "finish"
                            << "занята другой программой" << again << "database is locked";
    QTest::newRow("read-only") << "finish"
                               << "только для чтения" << again << "attempt to write a readonly database";
    QTest::newRow("full") << "finish"
                          << "нет свободного места" << again << "database or disk is full";
}

void DbErrorsTest::failures()
{
    QFETCH(QString, when);
    QFETCH(QString, phrase);
    QFETCH(QString, todo);
    QFETCH(QString, engine);
    const QString cause = QString::fromUtf8(QTest::currentDataTag());

    TempDatabase db;
    db.addUser(QStringLiteral("Алексеева Анна"), passwords::hash(QStringLiteral("a")), 1);
    QString path = db.path();
    std::unique_ptr<Tmpfs> disk;
    if (cause == QLatin1String("read-only") || cause == QLatin1String("full")) {
        const QString dir = db.folder() + QStringLiteral("/disk");
        QVERIFY(QDir().mkpath(dir));
        disk = std::make_unique<Tmpfs>(dir, "1m");
        if (!disk->mounted() && (cause == QLatin1String("full") || ::geteuid() == 0))
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk->error()));
        path = dir + QStringLiteral("/baza.dat");
        QVERIFY(QFile::copy(db.path(), path));
        if (cause == QLatin1String("full")) {
            QVERIFY(fillDisk(dir + QStringLiteral("/filler")) > 0);
        } else if (disk->mounted()) {
            QVERIFY(disk->remount(true));
        } else { // not root: the file's mode is enough
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
    }

    QString password = db.password();
    if (cause == QLatin1String("missing"))
        QVERIFY(QFile::remove(path));
    if (cause == QLatin1String("empty") || cause == QLatin1String("foreign")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (cause == QLatin1String("foreign"))
            file.write("Фамилия;Балл\nАлексеева;12\n");
    }
    if (cause == QLatin1String("no tables of the program")) {
        db.connection().execute(QStringLiteral("drop table rez"), {});
        db.connection().execute(QStringLiteral("drop table users"), {});
    }
    if (cause == QLatin1String("damaged")) {
        db.connection().execute(QStringLiteral("begin"), {});
        // Damage among the users, whom the login window lists: everybody's results are
        // not read at start-up.
        for (int i = 0; i < 3000; ++i)
            db.addUser(QStringLiteral("Пользователь %1").arg(i), QStringLiteral("x"));
        db.connection().execute(QStringLiteral("commit"), {});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() >= 16 * 4096);
        QVERIFY(file.seek(file.size() / 2 / 4096 * 4096 + 100)); // inside a page of users
        file.write(QByteArray(200, '\x5a'));
    }
    if (cause == QLatin1String("wrong key"))
        password = QStringLiteral("wrong");
    if (cause == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }
    // Another program's lock; SQLite's locks stop a second connection of this process too.
    std::unique_ptr<SqliteConnection> other;
    if (cause.startsWith(QLatin1String("locked"))) {
        other = SqliteConnection::open(path, db.password());
        if (when == QLatin1String("start"))
            other->execute(QStringLiteral("begin exclusive"), {});
    }
    const QByteArray before = contents(path);
    DialogScript dialogs;

    if (when == QLatin1String("start")) {
        ScopedCurrentDir cwd(db.folder());
        ScopedEnv key("PEDASSESS_DB_PASSWORD", password.toUtf8());
        QCOMPARE(runProgram(*qApp), 1); // returning at all: no login window waited
        QVERIFY(!refs::Form3);
    } else {
        Program program(path, password);
        int ends = 0;
        program.onEnd = [&] { ++ends; };
        QVERIFY(loginWith(program, [](Form3& form) {
            typeText(form.sEdit1, QStringLiteral("a"));
            QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
        }));
        Form1& main = *refs::Form1;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        for (const auto& [section, option] : kTicks)
            tick(main, section, option);
        if (other)
            other->execute(QStringLiteral("begin exclusive"), {});

        QVERIFY(!finish(main));
        QCOMPARE(ends, 0);
        QVERIFY(main.isVisible());
        for (const auto& [section, option] : kTicks)
            QVERIFY(main.sectionPages[size_t(section)]->options()[size_t(option)]->isChecked());

        // Nothing was stored; once the cause is gone, the same press stores the result where
        // the sentence says to repeat it.
        other.reset();
        if (cause == QLatin1String("full"))
            QVERIFY(QFile::remove(QFileInfo(path).dir().filePath(QStringLiteral("filler"))));
        if (cause == QLatin1String("read-only"))
            QVERIFY(disk->mounted() ? disk->remount(false)
                                    : QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(storedRows(path, password), 0);
        if (todo == kRepeat) {
            QVERIFY(finish(main));
            QCOMPARE(ends, 1);
            QCOMPARE(storedRows(path, password), 1);
            QCOMPARE(dialogs.texts(DialogScript::Kind::Error).size(), 1);
        }
    }

    QCOMPARE(dialogs.texts(DialogScript::Kind::Error).size(), 1);
    const DialogScript::Shown shown = *std::find_if(dialogs.shown().begin(), dialogs.shown().end(),
                                                    [](const auto& s) { return s.kind == DialogScript::Kind::Error; });
    QVERIFY2(shown.text.contains(phrase), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(todo), qPrintable(shown.text));
    if (cause != QLatin1String("no tables of the program"))
        QVERIFY2(shown.text.contains(QStringLiteral("«%1»").arg(QFileInfo(path).absoluteFilePath())),
                 qPrintable(shown.text));
    QCOMPARE(shown.detail, engine);
    QVERIFY(!shown.text.contains(engine) || engine.isEmpty()); // beneath, not in the sentence

    // Nothing was written at start-up, nor created.
    if (cause == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(path));
    else if (cause == QLatin1String("folder"))
        QVERIFY(QFileInfo(path).isDir() && QDir(path).isEmpty());
    else if (when == QLatin1String("start"))
        QCOMPARE(contents(path), before);
}

PEDASSESS_TEST_MAIN(DbErrorsTest)
#include "test_dberrors.moc"
