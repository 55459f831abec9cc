#include "KeyMsgReader.h"
#include "TestPhone.h"
#include "ThreadWakeups.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// What a row does to the log while the watcher reads it.
using LogChange = std::function<void(const TestPhone&)>;
Q_DECLARE_METATYPE(LogChange)

// The watcher thread over a simulated kernel log under EZX_ROOT: a regular
// file or a FIFO at proc/kmsg, missing or unreadable at first, and its stop
// in every state it can wait in.
class tst_KeyMsgReader : public QObject
{
    Q_OBJECT

private slots:
    void regularFileReadOnAtEnd();
    void fifoWritersComeAndGo();
    void regularFileReplaced();
    void fileAtItsExactEndTakenForTruncated_data();
    void fileAtItsExactEndTakenForTruncated();
    void logChangesUnderWatcher_data();
    void logChangesUnderWatcher();
    void logAppearsLater_data();
    void logAppearsLater();
    void stopEndsThread_data();
    void stopEndsThread();
};

namespace {

const QByteArray Chord = "<4>add keypad event 0x801c\n<4>add keypad event 0x800b\n";
const QString Log = QStringLiteral("/proc/kmsg");

class Counter : public QObject
{
public:
    int chords = 0;

    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++chords;
        return true;
    }
};

// A running watcher, always stopped and joined when the test ends.
struct Watcher
{
    Counter counter;
    KeyMsgReader reader{&counter};

    ~Watcher()
    {
        reader.requestStop();
        reader.wait();
    }
};

// A writer of the FIFO. Opening without blocking fails while no reader has
// it open, so success also tells that the watcher is listening.
class FifoWriter
{
public:
    explicit FifoWriter(const QString& path) : path(QFile::encodeName(path)) {}
    ~FifoWriter() { close(); }

    bool open()
    {
        if (fd < 0)
            fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0;
    }
    bool write(const QByteArray& bytes) { return ::write(fd, bytes.constData(), bytes.size()) == bytes.size(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    QByteArray path;
    int fd = -1;
};

bool makeFifo(const TestPhone& phone)
{
    QDir().mkpath(phone.path(QStringLiteral("/proc")));
    return mkfifo(QFile::encodeName(phone.path(Log)).constData(), 0600) == 0;
}

bool appendToLog(const TestPhone& phone, const QByteArray& bytes)
{
    QFile file(phone.path(Log));
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// The watcher thread's wake-ups so far, and whether it now waits in poll():
// once it has woken and waits again, it has handled what woke it.
qint64 watcherSwitches()
{
    return ThreadWakeups::count(QCoreApplication::applicationPid(), "KeyMsgReader");
}

bool watcherWaits()
{
    return ThreadWakeups::waitsInPoll(QCoreApplication::applicationPid(), "KeyMsgReader");
}

} // namespace

void tst_KeyMsgReader::regularFileReadOnAtEnd()
{
    TestPhone phone;
    phone.writeFile(Log, "<6>boot\n" + Chord);
    Watcher w;
    w.reader.start();
    QTRY_COMPARE(w.counter.chords, 1);
    // Appended like a growing log file, and in two writes that split a line.
    QVERIFY(appendToLog(phone, "<6>later\n<4>add keypad event 0x801c\n<4>add keypad"));
    QVERIFY(appendToLog(phone, " event 0x800b\n"));
    QTRY_COMPARE(w.counter.chords, 2);
}

void tst_KeyMsgReader::regularFileReplaced()
{
    TestPhone phone;
    phone.writeFile(Log, Chord);
    Watcher w;
    w.reader.start();
    QTRY_COMPARE(w.counter.chords, 1);
    // A new file renamed into the log's place is read from its start.
    phone.writeFile(QStringLiteral("/proc/kmsg.new"), "<6>new log\n" + Chord);
    QCOMPARE(::rename(QFile::encodeName(phone.path(QStringLiteral("/proc/kmsg.new"))).constData(),
                      QFile::encodeName(phone.path(Log)).constData()), 0);
    QTRY_COMPARE(w.counter.chords, 2);
}

void tst_KeyMsgReader::fileAtItsExactEndTakenForTruncated_data()
{
    QTest::addColumn<LogChange>("change"); // in the log's folder, leaving its length alone

    QTest::newRow("permissions changed") << LogChange([](const TestPhone& phone) {
        // Still writable by its owner, so that a user's run can append to it.
        QVERIFY(QFile::setPermissions(phone.path(Log),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    });
    QTest::newRow("file added beside it") << LogChange([](const TestPhone& phone) {
        phone.writeFile(QStringLiteral("/proc/other"), "x");
    });
}

// A regular log read to its very end is not shorter than what was read: a
// change in its folder must not have it read again from its start, which
// would show the window for a chord long handled.
void tst_KeyMsgReader::fileAtItsExactEndTakenForTruncated()
{
    QFETCH(LogChange, change);
    TestPhone phone;
    phone.writeFile(Log, "<6>boot\n" + Chord);
    Watcher w;
    w.reader.start();
    QTRY_COMPARE(w.counter.chords, 1);
    QTRY_VERIFY(watcherWaits());

    const qint64 before = watcherSwitches();
    change(phone);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(watcherSwitches() > before && watcherWaits());
    QCoreApplication::processEvents();
    QCOMPARE(w.counter.chords, 1);
    // Still read on from where it was.
    QVERIFY(appendToLog(phone, Chord));
    QTRY_COMPARE(w.counter.chords, 2);
}

void tst_KeyMsgReader::logChangesUnderWatcher_data()
{
    QTest::addColumn<bool>("fifo"); // the log before and after; else a regular file
    QTest::addColumn<LogChange>("change");

    const auto log = [](const TestPhone& phone) { return QFile::encodeName(phone.path(Log)); };
    const auto moved = [](const TestPhone& phone) { return QFile::encodeName(phone.path(Log + ".old")); };
    QTest::newRow("FIFO removed and made anew") << true << LogChange([=](const TestPhone& phone) {
        QCOMPARE(::unlink(log(phone).constData()), 0);
        QVERIFY(makeFifo(phone));
    });
    QTest::newRow("FIFO renamed away, a new one made") << true << LogChange([=](const TestPhone& phone) {
        QCOMPARE(::rename(log(phone).constData(), moved(phone).constData()), 0);
        QVERIFY(makeFifo(phone));
    });
    QTest::newRow("new FIFO renamed into its place") << true << LogChange([=](const TestPhone& phone) {
        QCOMPARE(::mkfifo(moved(phone).constData(), 0600), 0);
        QCOMPARE(::rename(moved(phone).constData(), log(phone).constData()), 0);
    });
    QTest::newRow("folder removed and made again") << true << LogChange([](const TestPhone& phone) {
        QVERIFY(QDir(phone.path(QStringLiteral("/proc"))).removeRecursively());
        QVERIFY(makeFifo(phone));
    });
    // Shorter than what was read before: the old offset lies past its end.
    QTest::newRow("regular file truncated, then written") << false << LogChange([](const TestPhone& phone) {
        QFile file(phone.path(Log));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    });
}

// The path comes to name another file, or the same file starts again, while
// the watcher has the log open: the next chord is read from what the path
// names now. The first FIFO keeps a quiet writer, as a logging daemon would.
void tst_KeyMsgReader::logChangesUnderWatcher()
{
    QFETCH(bool, fifo);
    QFETCH(LogChange, change);
    TestPhone phone;
    FifoWriter quiet(phone.path(Log));
    if (fifo)
        QVERIFY(makeFifo(phone));
    else
        phone.writeFile(Log, "<6>a boot line longer than the chord that follows it, and then some\n" + Chord);
    Watcher w;
    w.reader.start();
    if (fifo) {
        QTRY_VERIFY(quiet.open());
        QVERIFY(quiet.write(Chord));
    }
    QTRY_COMPARE(w.counter.chords, 1);

    change(phone);
    if (QTest::currentTestFailed())
        return;
    FifoWriter writer(phone.path(Log));
    if (fifo) {
        QTRY_VERIFY(writer.open());
        QVERIFY(writer.write(Chord));
    } else {
        QVERIFY(appendToLog(phone, Chord));
    }
    QTRY_COMPARE(w.counter.chords, 2);
}

void tst_KeyMsgReader::fifoWritersComeAndGo()
{
    TestPhone phone;
    QVERIFY(makeFifo(phone));
    Watcher w;
    w.reader.start();

    FifoWriter first(phone.path(Log));
    QTRY_VERIFY(first.open());
    QVERIFY(first.write(Chord));
    QTRY_COMPARE(w.counter.chords, 1);
    // A last line without newline still counts when its writer goes.
    QVERIFY(first.write("<4>add keypad event 0x801c\n<4>add keypad event 0x800b"));
    first.close();
    QTRY_COMPARE(w.counter.chords, 2);
    // Left without writers, the FIFO's old fd would poll as hung up for ever:
    // the watcher must come to rest before anyone writes again.
    QTRY_VERIFY(ThreadWakeups::asleep(QCoreApplication::applicationPid(), "KeyMsgReader"));

    FifoWriter second(phone.path(Log));
    QTRY_VERIFY(second.open());
    QVERIFY(second.write(Chord));
    QTRY_COMPARE(w.counter.chords, 3);
}

void tst_KeyMsgReader::logAppearsLater_data()
{
    QTest::addColumn<bool>("directoryFirst");
    QTest::addColumn<bool>("fifo");
    QTest::newRow("missing, then a file") << false << false;
    QTest::newRow("missing, then a FIFO") << false << true;
    QTest::newRow("unreadable, then a file") << true << false;
    QTest::newRow("unreadable, then a FIFO") << true << true;
}

void tst_KeyMsgReader::logAppearsLater()
{
    QFETCH(bool, directoryFirst);
    QFETCH(bool, fifo);
    TestPhone phone;
    // A directory in the log's place opens but fails every read, even for root.
    if (directoryFirst)
        QVERIFY(QDir().mkpath(phone.path(Log)));
    Watcher w;
    w.reader.start();

    if (directoryFirst)
        QVERIFY(QDir().rmdir(phone.path(Log)));
    FifoWriter writer(phone.path(Log));
    if (fifo) {
        QVERIFY(makeFifo(phone));
        QTRY_VERIFY(writer.open());
        QVERIFY(writer.write(Chord));
    } else {
        phone.writeFile(Log, Chord);
    }
    QTRY_COMPARE(w.counter.chords, 1);
}

void tst_KeyMsgReader::stopEndsThread_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("beforeStart");
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("unreadable") << "directory" << false;
    QTest::newRow("regular file at its end") << "file" << false;
    QTest::newRow("FIFO without writer") << "fifo" << false;
    QTest::newRow("FIFO with a quiet writer") << "quiet writer" << false;
    QTest::newRow("FIFO whose writer went") << "writer gone" << false;
    QTest::newRow("FIFO, stop requested before start") << "fifo" << true;
    QTest::newRow("file with a chord, stop requested before start") << "file" << true;
}

void tst_KeyMsgReader::stopEndsThread()
{
    QFETCH(QString, log);
    QFETCH(bool, beforeStart);
    TestPhone phone;
    FifoWriter writer(phone.path(Log));
    if (log == "directory")
        QVERIFY(QDir().mkpath(phone.path(Log)));
    else if (log == "file")
        phone.writeFile(Log, Chord);
    else if (log != "missing")
        QVERIFY(makeFifo(phone));

    Watcher w;
    if (beforeStart)
        w.reader.requestStop();
    w.reader.start();
    if (!beforeStart) {
        if (log == "file")
            QTRY_COMPARE(w.counter.chords, 1);
        if (log == "quiet writer" || log == "writer gone") {
            QTRY_VERIFY(writer.open());
            QVERIFY(writer.write("<6>quiet\n"));
        }
        if (log == "writer gone")
            writer.close();
    }

    w.reader.requestStop();
    // The application object gives the thread one second before it leaves it be.
    QVERIFY(w.reader.wait(1000));
    if (beforeStart) {
        QCoreApplication::processEvents();
        QCOMPARE(w.counter.chords, 0);
    }
}

QTEST_GUILESS_MAIN(tst_KeyMsgReader)
#include "tst_KeyMsgReader.moc"
