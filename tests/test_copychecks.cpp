// What a copy of the database file holds and when it is refused: a copy taken while the newest
// commits are still in a write-ahead log holds them too, and a damaged page stops a copy and a
// change of key before anything bears the copy's name.

#include "data/database.h"
#include "data/dberror.h"
#include "data/filecare.h"
#include "data/statements.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kKey = QStringLiteral("ключ-копий");

// A database file of the program with a teacher and `results` results stored in one transaction.
std::unique_ptr<SqliteConnection> makeDatabase(const QString& path, int results)
{
    return makeFileWithResults(path, kKey, results);
}

qint64 resultsIn(const QString& path, const QString& key)
{
    return SqliteConnection::open(path, key)
        ->fetch(QStringLiteral("select count(*) from rez"), {})
        .value(0, 0)
        .toLongLong();
}

// Overwrites bytes in the middle of the file, inside a page of the results' table or index.
void damage(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.size() > 64 * 1024);
    file.seek(file.size() / 2);
    file.write(QByteArray(300, 'x'));
}

} // namespace

class CopyChecksTest : public QObject {
    Q_OBJECT

private slots:
    void copyHoldsTheCommitsOfTheLog_data();
    void copyHoldsTheCommitsOfTheLog();
    void damagedPageStopsTheCopy_data();
    void damagedPageStopsTheCopy();
};

// The results committed last are in the write-ahead log, not yet in the file's bytes: the copy
// holds them as the program that committed them sees them.
void CopyChecksTest::copyHoldsTheCommitsOfTheLog_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("rollback journal") << QStringLiteral("delete");
    QTest::newRow("write-ahead log") << QStringLiteral("wal");
}

void CopyChecksTest::copyHoldsTheCommitsOfTheLog()
{
    QFETCH(QString, journal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("baza.dat"));
    const auto writer = makeDatabase(path, 200);
    writer->fetch(QStringLiteral("pragma journal_mode = %1").arg(journal), {});
    writer->fetch(QStringLiteral("pragma wal_autocheckpoint = 0"), {});
    writer->transaction([&] {
        for (int r = 0; r < 50; ++r)
            writer->execute(sql::storeResult, params::result(1, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    });
    const auto source = SqliteConnection::open(path, kKey);
    const QString copy = filecare::backup(*source, kKey, dir.filePath(QStringLiteral("копии")), CopiesKept{1, 0, 0});
    QCOMPARE(resultsIn(copy, kKey), 250);
    QCOMPARE(filecare::integrityProblems(*SqliteConnection::open(copy, kKey)), QStringList());
}

// A page the engine cannot authenticate: the copy or the change of key fails with the cause,
// no copy keeps its name or its half-written file, and the file is left as it was.
void CopyChecksTest::damagedPageStopsTheCopy_data()
{
    QTest::addColumn<bool>("rekey");
    QTest::newRow("backup") << false;
    QTest::newRow("rekey") << true;
}

void CopyChecksTest::damagedPageStopsTheCopy()
{
    QFETCH(bool, rekey);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("baza.dat"));
    makeDatabase(path, 3000);
    damage(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    const QString folder = dir.filePath(QStringLiteral("копии"));
    const QString rekeyed = path + QStringLiteral(".rekey");
    try {
        const auto source = SqliteConnection::open(path, kKey);
        if (rekey)
            filecare::writeRekeyedCopy(*source, rekeyed, QStringLiteral("новый-ключ"));
        else
            filecare::backup(*source, kKey, folder, CopiesKept{1, 0, 0});
        QFAIL("a copy of a damaged file was taken for sound");
    } catch (const DbError& e) {
        QVERIFY2(e.cause() == DbError::Cause::Corrupt || !e.engineText().isEmpty(), qPrintable(e.text()));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    QVERIFY(!QFile::exists(rekeyed));
    file.seek(0);
    QCOMPARE(file.readAll(), before);
}

PEDASSESS_TEST_MAIN(CopyChecksTest)
#include "test_copychecks.moc"
