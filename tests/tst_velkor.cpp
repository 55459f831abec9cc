#include "QCopChannel.h"
#include "ScreenFrames.h"
#include "TestPhone.h"
#include "ZApplication.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// The built program, run as on a simulated phone whose kernel log is a FIFO.
// What the window does is read from outside: VELKOR_TRACE_WINDOW makes it
// print "window shown", "window hidden" and "window active"; a fake "ps" that
// notes each run tells when the lists were rebuilt.
class tst_velkor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hiddenUntilChordThenShownWithFreshLists();
    void chordShowsAgainAfterHide();
    void sigtermEndsCleanly();
    void firstFrameAfterChordIsNotTheLastShows();

private:
    bool writeLog(const QByteArray& lines);
    int count(const char* line);
    int psRuns() const;
    QByteArray channel() const { return ZApplication::applicationChannel(velkor->processId()); }

    TestPhone* phone = nullptr;
    QTemporaryDir bin;
    QProcess* velkor = nullptr;
    QByteArray out;
    int log = -1;
    // On a real X display: the server and the phone's window manager.
    QProcess* display = nullptr;
    QProcess* windowManager = nullptr;
    QByteArray displayName;
};

namespace {

const QByteArray Chord = "<4>keypad: add keypad event 0x801c\n<4>keypad: add keypad event 0x800b\n";

} // namespace

void tst_velkor::init()
{
    phone = new TestPhone;
    QVERIFY(QDir().mkpath(phone->path("/proc")));
    QCOMPARE(mkfifo(QFile::encodeName(phone->path("/proc/kmsg")).constData(), 0600), 0);

    QFile ps(bin.filePath("ps"));
    QVERIFY(ps.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ps.write("#!/bin/sh\necho run >> '" + QFile::encodeName(bin.filePath("ps-runs")) + "'\nexec cat '"
             VELKOR_TEST_DATA "/ps/phone.txt'\n");
    ps.close();
    ps.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(bin.filePath("ps-runs"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("EZX_ROOT", phone->root());
    env.insert("PATH", bin.path() + ':' + env.value("PATH"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (QByteArray(QTest::currentTestFunction()) == "firstFrameAfterChordIsNotTheLastShows") {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()
            || QStandardPaths::findExecutable("matchbox-window-manager").isEmpty())
            QSKIP("needs Xvfb and matchbox-window-manager (scripts/deps quick)");
        display = new QProcess;
        display->start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "240x400x24"});
        QVERIFY(display->waitForStarted());
        QVERIFY(display->waitForReadyRead(20000));
        displayName = ':' + display->readLine().trimmed();
        windowManager = new QProcess;
        windowManager->start("matchbox-window-manager",
                             {"-display", QString::fromLatin1(displayName), "-use_titlebar", "no"});
        QVERIFY(windowManager->waitForStarted());
        env.insert("DISPLAY", QString::fromLatin1(displayName));
        env.insert("QT_QPA_PLATFORM", "xcb");
    }
    env.insert("VELKOR_TRACE_WINDOW", "1");
    out.clear();
    velkor = new QProcess;
    velkor->setProcessEnvironment(env);
    velkor->start(VELKOR_EXECUTABLE, QStringList());
    QVERIFY(velkor->waitForStarted());

    QTRY_VERIFY(QCopChannel::isRegistered(channel()));
    // Opening without blocking succeeds once the watcher has the FIFO open.
    const QByteArray fifo = QFile::encodeName(phone->path("/proc/kmsg"));
    QTRY_VERIFY((log = open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0);
}

void tst_velkor::cleanup()
{
    if (log >= 0)
        close(log);
    log = -1;
    if (velkor->state() != QProcess::NotRunning) {
        ::kill(velkor->processId(), SIGKILL);
        velkor->waitForFinished();
    }
    delete velkor;
    velkor = nullptr;
    for (QProcess* server : {windowManager, display}) {
        if (server) {
            server->terminate();
            server->waitForFinished();
        }
        delete server;
    }
    windowManager = display = nullptr;
    delete phone;
    phone = nullptr;
}

// Writes to the log and waits until the watcher has read it all.
bool tst_velkor::writeLog(const QByteArray& lines)
{
    if (write(log, lines.constData(), lines.size()) != lines.size())
        return false;
    QDeadlineTimer deadline(5000);
    int unread = 1;
    while ((ioctl(log, FIONREAD, &unread) != 0 || unread > 0) && !deadline.hasExpired())
        QTest::qWait(5);
    return unread == 0;
}

int tst_velkor::count(const char* line)
{
    out += velkor->readAllStandardOutput();
    return out.count(QByteArray(line) + '\n');
}

int tst_velkor::psRuns() const
{
    QFile runs(bin.filePath("ps-runs"));
    return runs.open(QIODevice::ReadOnly) ? runs.readAll().count('\n') : 0;
}

void tst_velkor::hiddenUntilChordThenShownWithFreshLists()
{
    // Keypad lines that make no chord, the first of them "800b" right after start.
    QVERIFY(writeLog("<4>keypad: add keypad event 0x800b\n<4>keypad: add keypad event 0x801c\n"
                     "<4>keypad: add keypad event 0x8021\n<4>keypad: add keypad event 0x800b\n"
                     "<6>usb 1-1: new device\n"));
    QCoreApplication::processEvents();
    QCOMPARE(count("window shown"), 0);
    QCOMPARE(psRuns(), 0);

    QVERIFY(writeLog(Chord));
    QTRY_COMPARE(count("window shown"), 1);
    QTRY_COMPARE(count("window active"), 1);
    QTRY_COMPARE(psRuns(), 1);
}

void tst_velkor::chordShowsAgainAfterHide()
{
    QVERIFY(writeLog(Chord));
    QTRY_COMPARE(count("window shown"), 1);
    QCopChannel::send(channel(), "hide()", QByteArray(4, '\0'));
    QTRY_COMPARE(count("window hidden"), 1);
    QVERIFY(writeLog(Chord));
    QTRY_COMPARE(count("window shown"), 2);
}

void tst_velkor::sigtermEndsCleanly()
{
    QVERIFY(writeLog(Chord));
    QTRY_COMPARE(count("window shown"), 1);
    ::kill(velkor->processId(), SIGTERM);
    QVERIFY(velkor->waitForFinished(10000));
    QCOMPARE(velkor->exitStatus(), QProcess::NormalExit);
    QCOMPARE(velkor->exitCode(), 0);
    // Deleting the shown window on the way out hides it.
    QCOMPARE(count("window hidden"), 1);
    const QByteArray errors = velkor->readAllStandardError();
    QVERIFY2(!errors.contains("QThread"), errors.constData());
}

// On a real X display under the phone's window manager: after the chord,
// the first frame on the screen is never the last one of the show before,
// the lists it showed passed off as current, however long ps takes. The
// fake ps names each round's scan in Velkor's own entry (page 0, on view).
void tst_velkor::firstFrameAfterChordIsNotTheLastShows()
{
    const QString output = bin.filePath("ps-round");
    const auto setRound = [&](int round) {
        QFile table(output);
        QVERIFY(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
        table.write("UID PID PPID C STIME TTY TIME CMD\nezx " + QByteArray::number(velkor->processId())
                    + " 1 0 05:00 ? 00:00:00 /bin/round" + QByteArray::number(round) + "\n");
    };
    QFile ps(bin.filePath("ps"));
    QVERIFY(ps.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ps.write("#!/bin/sh\nsleep 0.3\nexec cat '" + QFile::encodeName(output) + "'\n");
    ps.close();
    setRound(1);

    QVERIFY(writeLog(Chord));
    QTRY_VERIFY_WITH_TIMEOUT(count("lists end") >= 1 && out.contains("page 0: round1 |"), 10000);
    ScreenFrames screen(displayName, false);
    QVERIFY(screen.isOpen());
    quint32 window = 0;
    QTRY_VERIFY((window = screen.findWindow(velkor->processId(), "Velkor")) != 0);
    QVERIFY(screen.watch(window));
    // The show's last frame: once nothing more is drawn for half a second.
    while (screen.waitForFrame(500))
        screen.take();
    const QByteArray lastOfShow = screen.grabNow();
    QVERIFY(!lastOfShow.isEmpty());

    QCopChannel::send(channel(), "hide()", QByteArray(4, '\0'));
    QTRY_COMPARE(count("window hidden"), 1);
    setRound(2);
    while (screen.waitForFrame(200))
        screen.take();
    QVERIFY(writeLog(Chord));
    QTRY_VERIFY_WITH_TIMEOUT(count("lists end") >= 2 && out.contains("page 0: round2 |"), 10000);
    QList<ScreenFrames::Frame> frames;
    do {
        for (const ScreenFrames::Frame& frame : screen.take())
            if (!frame.hash.isEmpty())
                frames.append(frame);
    } while (screen.waitForFrame(500));
    QVERIFY(!frames.isEmpty());
    int old = 0;
    for (const ScreenFrames::Frame& frame : frames)
        old += frame.hash == lastOfShow;
    QVERIFY2(frames.constFirst().hash != lastOfShow, qPrintable(QString("%1 of %2 frames showed the last show's lists").arg(old).arg(frames.size())));
    QCOMPARE(old, 0);
    QVERIFY(screen.grabNow() != lastOfShow);
}

QTEST_GUILESS_MAIN(tst_velkor)
#include "tst_velkor.moc"
