#include "FileBatch.h"

#include <QFile>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <memory>

// Reads that finish, and reads that hang until the test lets them go (a
// file system that stops answering, then comes back).
class tst_FileBatch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void finishedReadsOncePerBatch();
    void hungRead();
    void queuedBehindHungRead();
    void givenUpReadsLimited_data();
    void givenUpReadsLimited();
    void nested();
    void droppedQueuedReadFreesItsFile_data();
    void droppedQueuedReadFreesItsFile();
    void finishedReadWakesItsWaiter();
    void nestedBatchWaitsForEnclosingRead();
};

namespace {

int openPlain(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// A read that counts its calls and, if it has a gate, waits for it.
struct Reads
{
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QSemaphore> gate;

    std::function<void()> read() const
    {
        return [calls = calls, gate = gate] {
            ++*calls;
            if (gate)
                gate->acquire();
        };
    }
    static Reads hanging()
    {
        Reads r;
        r.gate = std::make_shared<QSemaphore>();
        return r;
    }
};

// Lets the hung reads go when the test ends, passed or failed: a read left
// hanging would hold the reading thread for the tests after it.
struct LetGo
{
    QList<Reads> hung;
    ~LetGo()
    {
        for (const Reads& r : hung)
            r.gate->release();
    }
};

// Starts a read that hangs and waits until the reading thread is in it: on a
// loaded machine the thread may not have begun within a run()'s wait, and a
// read given up before it began is dropped, not left hanging.
bool startHung(FileBatch& batch, const QString& key, const Reads& hung)
{
    batch.start(key, hung.read());
    return QTest::qWaitFor([&] { return hung.calls->load() == 1; }, 5000);
}

} // namespace

// Every test lets its hung reads go: they end before the next test counts
// its own (on a loaded machine the threads may take a while to get there).
void tst_FileBatch::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(FileBatch::readsLeftBehind(), 0, 10000);
}

void tst_FileBatch::finishedReadsOncePerBatch()
{
    auto value = std::make_shared<int>(0);
    Reads counted;
    {
        FileBatch batch(openPlain);
        QVERIFY(batch.run("a", [value] { *value = 42; }));
        QCOMPARE(*value, 42);
        QVERIFY(batch.run("b", counted.read()));
        QVERIFY(batch.run("b", counted.read()));
        QCOMPARE(counted.calls->load(), 1);
        // Started ahead, then waited for: the one read started.
        auto ahead = std::make_shared<int>(0);
        batch.start("c", [ahead] { *ahead = 7; });
        QVERIFY(batch.run("c", counted.read()));
        QCOMPARE(*ahead, 7);
        QCOMPARE(counted.calls->load(), 1);
    }
    // The next batch reads it again.
    FileBatch next(openPlain);
    QVERIFY(next.run("b", counted.read()));
    QCOMPARE(counted.calls->load(), 2);
}

// A read that hangs is given up on and not started again while it hangs, in
// this batch or a later one; other keys still read. Once it ends, its key
// reads again.
void tst_FileBatch::hungRead()
{
    Reads hung = Reads::hanging();
    Reads other;
    {
        FileBatch batch(openPlain);
        QVERIFY(startHung(batch, "hung", hung));
        QVERIFY(!batch.run("hung", hung.read()));
        QVERIFY(!batch.run("hung", hung.read()));
        QVERIFY(batch.run("other", other.read()));
    }
    {
        FileBatch later(openPlain);
        QVERIFY(!later.run("hung", hung.read()));
        QVERIFY(later.run("other", other.read()));
    }
    QCOMPARE(hung.calls->load(), 1);
    QCOMPARE(other.calls->load(), 2);

    hung.gate->release();
    const Reads back;
    QTRY_VERIFY(FileBatch(openPlain).run("hung", back.read()));
    QCOMPARE(hung.calls->load(), 1);
}

// Reads queued behind one that hangs are still read, on another thread;
// those a batch started and nobody waited for are dropped when it ends.
void tst_FileBatch::queuedBehindHungRead()
{
    Reads hung = Reads::hanging();
    Reads behind;
    Reads unwanted;
    {
        FileBatch batch(openPlain);
        QVERIFY(startHung(batch, "hung", hung));
        batch.start("behind", behind.read());
        QVERIFY(batch.run("behind", Reads().read()));
        QVERIFY(!batch.run("hung", hung.read()));
    }
    QCOMPARE(behind.calls->load(), 1);

    Reads stuck = Reads::hanging();
    {
        FileBatch batch(openPlain);
        batch.start("stuck", stuck.read());
        batch.start("unwanted", unwanted.read());
        // The reading thread is in the stuck read, the other one waits.
        QTRY_COMPARE(stuck.calls->load(), 1);
    }
    stuck.gate->release();
    hung.gate->release();
    const Reads after;
    QTRY_VERIFY(FileBatch(openPlain).run("stuck", after.read()));
    QCOMPARE(unwanted.calls->load(), 0);
}

void tst_FileBatch::givenUpReadsLimited_data()
{
    QTest::addColumn<int>("batches"); // each gives up on MaxGivenUp reads

    // A batch waits no longer than that in all: nothing more is read in it.
    QTest::newRow("reads given up in one batch") << 1;
    // Threads left in hung reads do not pile up: no batch reads any more.
    QTest::newRow("reads left behind by several batches")
        << FileBatch::MaxLeftBehind / FileBatch::MaxGivenUp;
}

void tst_FileBatch::givenUpReadsLimited()
{
    QFETCH(int, batches);
    QList<Reads> hung;
    const Reads late;
    for (int b = 0; b < batches; ++b) {
        FileBatch batch(openPlain);
        for (int i = 0; i < FileBatch::MaxGivenUp; ++i) {
            hung << Reads::hanging();
            const QString key = QStringLiteral("hung %1 %2").arg(b).arg(i);
            QVERIFY(startHung(batch, key, hung.last()));
            QVERIFY(!batch.run(key, hung.last().read()));
        }
        if (b == batches - 1)
            QVERIFY(!batch.run("late", late.read()));
    }
    if (batches > 1)
        QVERIFY(!FileBatch(openPlain).run("late", late.read()));
    QCOMPARE(late.calls->load(), 0);

    for (const Reads& r : hung)
        r.gate->release();
    QTRY_VERIFY(FileBatch(openPlain).run("late", late.read()));
}

void tst_FileBatch::nested()
{
    QCOMPARE(FileBatch::current(), nullptr);
    {
        FileBatch outer(openPlain);
        QCOMPARE(FileBatch::current(), &outer);
        {
            FileBatch inner(openPlain);
            QCOMPARE(FileBatch::current(), &inner);
        }
        QCOMPARE(FileBatch::current(), &outer);
    }
    QCOMPARE(FileBatch::current(), nullptr);
}

void tst_FileBatch::droppedQueuedReadFreesItsFile_data()
{
    QTest::addColumn<bool>("awaited"); // the batch waited for it, and gave up

    // Icons queued behind a read that hangs (a card that stopped answering)
    // load at a later refresh, whether their batch dropped them at its end
    // or gave up on them as the hung read was left behind.
    QTest::newRow("batch ended before it began") << false;
    QTest::newRow("batch gave up while it waited") << true;
}

void tst_FileBatch::droppedQueuedReadFreesItsFile()
{
    QFETCH(bool, awaited);
    const LetGo hanging{{Reads::hanging(), Reads::hanging()}};
    const QList<Reads>& hung = hanging.hung;
    const Reads dropped;
    {
        FileBatch batch(openPlain);
        if (awaited) {
            // The batch's last give-up is the one of the queued read.
            QVERIFY(startHung(batch, "hung 0", hung[0]));
            QVERIFY(!batch.run("hung 0", hung[0].read()));
        }
        QVERIFY(startHung(batch, "hung 1", hung[1]));
        batch.start("queued", dropped.read());
        if (awaited)
            QVERIFY(!batch.run("queued", dropped.read()));
    }
    const Reads later;
    QVERIFY(FileBatch(openPlain).run("queued", later.read()));
    QCOMPARE(later.calls->load(), 1);
    QCOMPARE(dropped.calls->load(), 0);
}

// A read that ends wakes its waiter at once, not at the end of its wait:
// else every refresh would wait ReadWaitMs for each file it reads.
void tst_FileBatch::finishedReadWakesItsWaiter()
{
    const int before = FileBatch::waitsTimedOut();
    FileBatch batch(openPlain);
    for (int i = 0; i < 5; ++i) {
        const Reads r;
        QVERIFY(batch.run(QStringLiteral("run %1").arg(i), r.read()));
        batch.start(QStringLiteral("started %1").arg(i), r.read());
        QVERIFY(batch.run(QStringLiteral("started %1").arg(i), Reads().read()));
        QCOMPARE(r.calls->load(), 2);
    }
    QCOMPARE(FileBatch::waitsTimedOut(), before);
}

// Only a read given up on fails at once: a file that an enclosing batch has
// queued is read for the nested batch too, after it. Once a read is given
// up on, the nested batch's own read of that file, queued, never starts.
void tst_FileBatch::nestedBatchWaitsForEnclosingRead()
{
    const LetGo hanging{{Reads::hanging()}};
    const Reads& hung = hanging.hung.first();
    const Reads outerRead;
    const Reads innerRead;
    FileBatch outer(openPlain);
    QVERIFY(startHung(outer, "hung", hung));
    outer.start("file", outerRead.read());
    {
        FileBatch inner(openPlain);
        inner.start("hung", hung.read());
        QVERIFY(inner.run("file", innerRead.read()));
        QCOMPARE(innerRead.calls->load(), 1);
        QCOMPARE(outerRead.calls->load(), 1);
        QVERIFY(!inner.run("hung", hung.read()));
    }
    QVERIFY(outer.run("file", Reads().read()));
    QVERIFY(!outer.run("hung", hung.read()));
    QCOMPARE(hung.calls->load(), 1);
}

QTEST_APPLESS_MAIN(tst_FileBatch)
#include "tst_FileBatch.moc"
