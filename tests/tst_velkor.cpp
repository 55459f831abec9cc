#include "QCopChannel.h"
#include "TestPhone.h"
#include "ZApplication.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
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

QTEST_GUILESS_MAIN(tst_velkor)
#include "tst_velkor.moc"
