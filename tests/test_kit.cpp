// Pieces of the widget kit that the windows rely on without showing them directly.

#include "kit/documentbutton.h"
#include "kit/slicedwork.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <stdexcept>

class KitTest : public QObject {
    Q_OBJECT
private slots:
    void slicedWorkRunsStepByStepInTheLoop();
    void slicedWorkFinishesAtOnce();
    void slicedWorkWaitsForItsStart();
    void preparedDocumentIsSavedWithoutDrawingAgain();
};

// Nothing runs before the event loop turns; then every step, in order, and a step that fails
// neither stops the others nor reaches the loop.
void KitTest::slicedWorkRunsStepByStepInTheLoop()
{
    SlicedWork work;
    QStringList done;
    work.add([&] { done << "1"; });
    work.add([&] { throw std::runtime_error("a step fails"); });
    work.add([&] { done << "3"; });
    QVERIFY(done.isEmpty());
    QCOMPARE(work.left(), 3);
    QCoreApplication::processEvents();
    QVERIFY(work.left() >= 1); // one turn of the loop does not do everything
    QTRY_VERIFY(work.done());
    QCOMPARE(done, QStringList({"1", "3"}));
}

void KitTest::slicedWorkFinishesAtOnce()
{
    SlicedWork work;
    int done = 0;
    for (int i = 0; i < 5; ++i)
        work.add([&] { ++done; });
    work.finish();
    QCOMPARE(done, 5);
    QVERIFY(work.done());
    QCoreApplication::processEvents(); // nothing runs twice
    QCOMPARE(done, 5);
}

// Work that must not compete with the first paint of a window waits until it is started.
void KitTest::slicedWorkWaitsForItsStart()
{
    SlicedWork work(nullptr, SlicedWork::Begin::OnStart);
    int done = 0;
    work.add([&] { ++done; });
    work.add([&] { ++done; });
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    QCOMPARE(done, 0);
    work.start();
    QTRY_VERIFY(work.done());
    QCOMPARE(done, 2);
}

// A document written beforehand on a worker is saved from those bytes; one whose writing
// failed there is drawn when saved.
void KitTest::preparedDocumentIsSavedWithoutDrawingAgain()
{
    QTemporaryDir dir;
    std::atomic<int> drawn = 0;
    std::atomic<bool> onWorker = false;
    const QThread* main = QThread::currentThread();
    PagedDocument document{QStringLiteral("Отчёт"), [&](QPagedPaintDevice& device) {
                               ++drawn;
                               onWorker = QThread::currentThread() != main;
                               QPainter painter(&device);
                               painter.drawText(100, 100, QStringLiteral("Самооценка"));
                           }};
    const PagedDocument prepared = preparedInBackground(document);
    const QString path = dir.filePath(QStringLiteral("отчёт.pdf"));
    writePdf(prepared, path);
    QCOMPARE(drawn.load(), 1);
    QVERIFY(onWorker);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), prepared.pdf.get());

    int attempts = 0;
    PagedDocument failing{QStringLiteral("Отчёт"), [&](QPagedPaintDevice& device) {
                              if (++attempts == 1)
                                  throw std::runtime_error("the worker's drawing fails");
                              QPainter painter(&device);
                              painter.drawText(100, 100, QStringLiteral("Самооценка"));
                          }};
    writePdf(preparedInBackground(failing), path);
    QCOMPARE(attempts, 2);
    QVERIFY(QFileInfo(path).size() > 0);
}

PEDASSESS_TEST_MAIN(KitTest)
#include "test_kit.moc"
