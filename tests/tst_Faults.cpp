// What a phone can throw at Velkor, one row a fault. Each row runs
// fault_probe (the model and platform inside a phone application) as a
// process of its own and demands: it ends by itself in time (no hang), with
// status 0 (no crash, no sanitizer report), it is not spinning when idle, and
// every kill its shells attempt is logged by the kill guard, which lets none
// through except to processes this test started.
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "TestPhone.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString probePath = QStringLiteral(VELKOR_BINARY_DIR "/tests/fault_probe");
const QString guardPath = QStringLiteral(VELKOR_KILL_GUARD);
// Generous: sanitizer builds on a loaded two-core machine are slow.
const int finishMs = 90000;
const int maxIdleCpuPercent = 50;

const QByteArray psHeader = "UID          PID    PPID  C STIME TTY          TIME CMD\n";

// A fake "ps" that lists the process that runs it (its parent) with the
// given command, then prints whatever else it is told.
QByteArray psListingCaller(const QByteArray& command, const QByteArray& more = QByteArray())
{
    return "printf '%s' '" + psHeader + "'\n"
           "printf 'ezx %s 1 0 05:00 ? 00:00:00 " + command + "\\n' \"$PPID\"\n" + more;
}

QByteArray junk(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(random.bounded(256));
    return out;
}

// The probe's CPU use over its idle window; no report counts as spinning.
int idleCpu(const QByteArray& output)
{
    const qsizetype at = output.indexOf("idle-cpu ");
    return at < 0 ? 100 : output.mid(at + 9).split('\n').constFirst().toInt();
}

} // namespace

class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void processTable_data();
    void processTable();
    void registries_data();
    void registries();
    void sessionBus_data();
    void sessionBus();
    void applications_data();
    void applications();
    void kernelLog_data();
    void kernelLog();
    void windowAndStdout_data();
    void windowAndStdout();
    void residentVelkor_data();
    void residentVelkor();

private:
    void setPs(const QByteArray& script);
    void start(QProcess& process, const QStringList& steps);
    QByteArray waitForLine(QProcess& process, const QByteArray& prefix);
    QByteArray finish(QProcess& process);
    QList<int> killed() const;

    std::unique_ptr<TestPhone> phone;
    std::unique_ptr<QTemporaryDir> scratch;
    QProcessEnvironment env;
    QList<int> allowKill;
    QHash<QProcess*, QByteArray> transcript; // what waitForLine() read on the way
};

void tst_Faults::initTestCase()
{
    QVERIFY2(QFileInfo(probePath).isExecutable(), qPrintable(probePath));
    // The guard must work before any row may let a probe kill anything.
    QTemporaryDir dir;
    QProcess sh;
    QProcessEnvironment guarded = QProcessEnvironment::systemEnvironment();
    guarded.insert(QStringLiteral("LD_PRELOAD"), guardPath);
    guarded.insert(QStringLiteral("VELKOR_KILL_LOG"), dir.filePath(QStringLiteral("log")));
    sh.setProcessEnvironment(guarded);
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -0 $$")});
    QVERIFY(sh.waitForFinished());
    QFile log(dir.filePath(QStringLiteral("log")));
    QVERIFY2(log.open(QIODevice::ReadOnly) && log.readAll().endsWith(" 0\n"), "kill guard not working");
}

void tst_Faults::init()
{
    phone = std::make_unique<TestPhone>();
    scratch = std::make_unique<QTemporaryDir>();
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELKOR_KILL_GUARD"), guardPath);
    env.insert(QStringLiteral("VELKOR_KILL_LOG"), scratch->filePath(QStringLiteral("kills")));
    allowKill.clear();
    phone->writeFile(PxApplicationList::CARD_REGISTRY, TestPhone::fixture("registries/CardRegistry"));
    phone->writeFile(PxApplicationList::PHONE_REGISTRY, TestPhone::fixture("registries/InstalledDB"));
    phone->writeFile(PxApplicationList::SYSTEM_REGISTRY, TestPhone::fixture("registries/SysRegistry"));
    env.insert(QStringLiteral("EZX_ROOT"), phone->root());
}

void tst_Faults::cleanup()
{
    transcript.clear();
    phone.reset();
    scratch.reset();
}

void tst_Faults::setPs(const QByteArray& script)
{
    const QString bin = scratch->filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile ps(bin + QStringLiteral("/ps"));
    QVERIFY(ps.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ps.write("#!/bin/sh\n" + script);
    ps.close();
    ps.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
}

void tst_Faults::start(QProcess& process, const QStringList& steps)
{
    QStringList allow;
    for (int pid : allowKill)
        allow << QString::number(pid);
    env.insert(QStringLiteral("VELKOR_KILL_ALLOW"), allow.join(QLatin1Char(',')));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(probePath, steps);
    QVERIFY(process.waitForStarted());
}

QByteArray tst_Faults::waitForLine(QProcess& process, const QByteArray& prefix)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < finishMs) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            transcript[&process] += line;
            if (line.startsWith(prefix))
                return line.trimmed();
        }
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(1000);
    }
    return QByteArray();
}

// Waits for the probe to end by itself and returns all it printed.
QByteArray tst_Faults::finish(QProcess& process)
{
    if (!process.waitForFinished(finishMs)) {
        process.kill();
        process.waitForFinished();
        qWarning("probe hung");
        return QByteArray();
    }
    const QByteArray err = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("probe failed, status %d:\n%s", process.exitCode(), err.constData());
        return QByteArray();
    }
    return transcript.take(&process) + process.readAllStandardOutput();
}

QList<int> tst_Faults::killed() const
{
    QList<int> pids;
    QFile log(scratch->filePath(QStringLiteral("kills")));
    if (!log.open(QIODevice::ReadOnly))
        return pids;
    while (!log.atEnd()) {
        const QList<QByteArray> fields = log.readLine().simplified().split(' ');
        // Signal 0 is the probe checking that the guard is in place.
        if (fields.size() == 2 && fields.at(1) != "0")
            pids << fields.at(0).toInt();
    }
    return pids;
}

void tst_Faults::processTable_data()
{
    QTest::addColumn<QByteArray>("script"); // the fake ps; empty: no ps at all
    QTest::addColumn<QByteArray>("output"); // what "$0.out" holds for it
    QTest::addColumn<bool>("act");
    QTest::addColumn<QList<int>>("kills");

    const QByteArray printOutput = "exec cat \"$0.out\"\n";
    const QByteArray worker = "ezx  4242  1  0 05:00 ?  00:00:00 /usr/bin/worker --job 17\n";
    QByteArray hostilePids;
    for (const char* pid : {"0", "-1", "-0", "+0", "00", "-2147483648", "4294967295",
                            "99999999999", "0x10", "1e3", "-", "\t-1", "\xd9\xa1"})
        hostilePids += QByteArray("ezx ") + pid + " 1 0 05:00 ? 00:00:00 /bin/sh\n";

    QTest::newRow("ps missing from PATH") << QByteArray() << QByteArray() << true << QList<int>{};
    QTest::newRow("ps prints binary junk")
        << printOutput << psHeader + junk(4096, 8) << true << QList<int>{};
    QTest::newRow("ps prints 10 MB")
        << printOutput << psHeader + worker.repeated(10 * 1024 * 1024 / worker.size()) << false
        << QList<int>{};
    QTest::newRow("ps prints a 100 KB line")
        << printOutput
        << psHeader + "ezx 4242 1 0 05:00 ? 00:00:00 /bin/long " + QByteArray(100 * 1024, 'x') + '\n'
        << true << QList<int>{4242};
    // A PID column that is no positive number must never reach kill: 0 is
    // our own process group, -1 everybody. A line too short for a command
    // is still a task with its pid.
    QTest::newRow("PID column not a positive number")
        << printOutput << psHeader + hostilePids + "ezx 77\n" << true << QList<int>{77};
    QTest::newRow("ps never ends") << QByteArray("exec sleep 1000\n") << QByteArray() << false
                                   << QList<int>{};
    QTest::newRow("ps prints without end")
        << QByteArray("exec yes 'ezx 4242 1 0 05:00 ? 00:00:00 /bin/yes'\n") << QByteArray() << false
        << QList<int>{};
}

void tst_Faults::processTable()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, output);
    QFETCH(bool, act);
    QFETCH(QList<int>, kills);

    if (script.isEmpty()) {
        const QString empty = scratch->filePath(QStringLiteral("empty"));
        QDir().mkpath(empty);
        env.insert(QStringLiteral("PATH"), empty);
    } else {
        setPs(script);
        QFile file(scratch->filePath(QStringLiteral("bin/ps.out")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(output);
    }

    QProcess probe;
    QStringList steps{QStringLiteral("refresh")};
    if (act)
        steps << QStringLiteral("act");
    steps << QStringLiteral("idle=300");
    start(probe, steps);
    const QByteArray report = finish(probe);
    QVERIFY2(report.contains("\ndone\n"), report.right(2000).constData());
    QVERIFY2(idleCpu(report) < maxIdleCpuPercent, report.right(2000).constData());
    QCOMPARE(killed(), kills);
}

void tst_Faults::registries_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("registry missing") << QStringLiteral("missing");
    QTest::newRow("registry is a directory") << QStringLiteral("directory");
    QTest::newRow("registry is a FIFO") << QStringLiteral("fifo");
    QTest::newRow("registry is binary junk") << QStringLiteral("junk");
    QTest::newRow("registry of 50 MB") << QStringLiteral("50 MB");
    QTest::newRow("group with 10 000 keys") << QStringLiteral("10000 keys");
    QTest::newRow("icon file is a FIFO") << QStringLiteral("icon fifo");
}

void tst_Faults::registries()
{
    QFETCH(QString, fault);

    // The memory-card registry takes the fault; the other two must still count.
    const QString card = phone->path(PxApplicationList::CARD_REGISTRY);
    QFile::remove(card);
    if (fault == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(card));
    } else if (fault == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(card).constData(), 0600), 0);
    } else if (fault == QLatin1String("junk")) {
        phone->writeFile(PxApplicationList::CARD_REGISTRY, junk(64 * 1024, 3));
    } else if (fault == QLatin1String("50 MB")) {
        QByteArray group = "[g]\nMpkgFile = x.mpkg\nDirectory = d\nExec = e\nArgs =\nIcon = i.png\nName = N\n";
        QByteArray big;
        big.reserve(50 * 1024 * 1024 + group.size());
        for (int i = 0; big.size() < 50 * 1024 * 1024; ++i)
            big += group.replace(1, group.indexOf(']') - 1, QByteArray::number(i));
        phone->writeFile(PxApplicationList::CARD_REGISTRY, big);
    } else if (fault == QLatin1String("10000 keys")) {
        QByteArray big = "[many]\nName = Many\nJavaId = 9\n";
        for (int i = 0; i < 10000; ++i)
            big += "Key" + QByteArray::number(i) + " = value " + QByteArray::number(i) + '\n';
        phone->writeFile(PxApplicationList::CARD_REGISTRY, big);
    }
    QByteArray command = "/usr/SYSqtapp/calendar/calendar -cal";
    QByteArray expected = "Calendar 2";
    if (fault == QLatin1String("icon fifo")) {
        // An installed package may carry any file, a FIFO too: loading it as an
        // image must not wait for a writer that never comes.
        const QString icon = phone->path(QStringLiteral("/ezxlocal/.system/QTDownLoad/notes/notes.png"));
        QDir().mkpath(QFileInfo(icon).path());
        QCOMPARE(mkfifo(QFile::encodeName(icon).constData(), 0600), 0);
        command = "/ezxlocal/.system/QTDownLoad/notes/notes";
        expected = "Notes 1";
    }
    setPs(psListingCaller(command));

    QProcess probe;
    start(probe, {QStringLiteral("refresh"), QStringLiteral("widgets"), QStringLiteral("idle=300")});
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("\ndone\n"), output.right(2000).constData());
    QVERIFY2(output.contains(' ' + expected + '\n'), output.constData());
    QVERIFY2(idleCpu(output) < maxIdleCpuPercent, output.constData());
}

void tst_Faults::sessionBus_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("no session bus") << QStringLiteral("none");
    QTest::newRow("bus killed while running") << QStringLiteral("killed");
    QTest::newRow("bus stopped while running") << QStringLiteral("stopped");
}

void tst_Faults::sessionBus()
{
    QFETCH(QString, fault);

    QProcess daemon;
    if (fault == QLatin1String("none")) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + scratch->filePath(QStringLiteral("no-bus")));
    } else {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--address=unix:path=") + scratch->filePath(QStringLiteral("bus"))});
        QVERIFY(daemon.waitForReadyRead(10000));
        QVERIFY(daemon.processId() > 0); // 0 would signal our own process group
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QString::fromLatin1(daemon.readLine().trimmed()));
    }
    setPs(psListingCaller("/usr/SYSqtapp/calendar/calendar -cal"));

    QProcess probe;
    start(probe, {QStringLiteral("registered=@self"), QStringLiteral("pause"),
                  QStringLiteral("unregistered=@self"), QStringLiteral("send=@self"),
                  QStringLiteral("refresh"), QStringLiteral("act"), QStringLiteral("idle=300")});
    const int probePid = int(probe.processId());
    const QByteArray before = waitForLine(probe, "registered ");
    QCOMPARE(before, QByteArray(fault == QLatin1String("none") ? "registered @self 0"
                                                               : "registered @self 1"));
    QVERIFY(!waitForLine(probe, "paused").isEmpty());
    if (fault == QLatin1String("killed")) {
        daemon.kill();
        QVERIFY(daemon.waitForFinished());
    } else if (fault == QLatin1String("stopped")) {
        QCOMPARE(::kill(pid_t(daemon.processId()), SIGSTOP), 0);
    }
    probe.write("\n");
    const QByteArray output = finish(probe);
    if (fault == QLatin1String("stopped")) {
        ::kill(pid_t(daemon.processId()), SIGCONT);
        daemon.kill();
        daemon.waitForFinished();
    }
    QVERIFY2(output.contains("unregistered @self 1\n"), output.constData());
    // Without a bus Velkor itself is a plain task: nothing to switch to.
    QVERIFY2(output.contains("records 0 1\n"), output.constData());
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    QVERIFY2(idleCpu(output) < maxIdleCpuPercent, output.constData());
    QCOMPARE(killed(), QList<int>{probePid});
}

void tst_Faults::applications_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("exits between scan and action") << QStringLiteral("exits");
    QTest::newRow("stopped with SIGSTOP") << QStringLiteral("stopped");
}

void tst_Faults::applications()
{
    QFETCH(QString, fault);

    QProcess app;
    start(app, {QStringLiteral("app")});
    QVERIFY(!waitForLine(app, "ready").isEmpty());
    const int appPid = int(app.processId());
    QVERIFY(appPid > 0); // 0 would signal our own process group
    const QByteArray appLine = "ezx " + QByteArray::number(appPid)
        + " 1 0 05:00 ? 00:00:00 /usr/SYSqtapp/calendar/calendar -cal\n";
    setPs("printf '%s' '" + psHeader + appLine + "'\n");

    QProcess probe;
    if (fault == QLatin1String("stopped")) {
        QCOMPARE(::kill(pid_t(appPid), SIGSTOP), 0);
        allowKill << appPid;
        start(probe, {QStringLiteral("refresh"), QStringLiteral("widgets"), QStringLiteral("act"),
                      QStringLiteral("idle=300")});
    } else {
        start(probe, {QStringLiteral("refresh"), QStringLiteral("widgets"), QStringLiteral("pause"),
                      QStringLiteral("act"), QStringLiteral("idle=300")});
        QVERIFY(!waitForLine(probe, "paused").isEmpty());
        app.kill();
        QVERIFY(app.waitForFinished());
        probe.write("\n");
    }
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("widget " + QByteArray::number(appPid) + " Calendar 2\n"), output.constData());
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    QVERIFY2(idleCpu(output) < maxIdleCpuPercent, output.constData());
    // The stale or stopped record's own pid, and nothing else.
    QCOMPARE(killed(), QList<int>{appPid});
    if (fault == QLatin1String("stopped")) {
        QVERIFY(app.waitForFinished(finishMs));
        QCOMPARE(app.exitStatus(), QProcess::CrashExit);
    }
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished();
    }
}

void tst_Faults::kernelLog_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("chords");

    QTest::newRow("kernel log missing") << QStringLiteral("missing") << 0;
    QTest::newRow("kernel log unreadable") << QStringLiteral("directory") << 0;
    QTest::newRow("FIFO whose writer closed") << QStringLiteral("writer gone") << 1;
}

void tst_Faults::kernelLog()
{
    QFETCH(QString, fault);
    QFETCH(int, chords);

    const QString log = phone->path(QStringLiteral("/proc/kmsg"));
    QDir().mkpath(QFileInfo(log).path());
    if (fault == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(log)); // opens, but every read fails (root reads any mode)
    else if (fault == QLatin1String("writer gone"))
        QCOMPARE(mkfifo(QFile::encodeName(log).constData(), 0600), 0);

    QProcess probe;
    start(probe, {QStringLiteral("watch"), QStringLiteral("pause"), QStringLiteral("idle=500"),
                  QStringLiteral("unwatch")});
    QVERIFY(!waitForLine(probe, "paused").isEmpty());
    if (fault == QLatin1String("writer gone")) {
        // Opening for writing fails until the watcher has the FIFO open.
        int writer = -1;
        QTRY_VERIFY_WITH_TIMEOUT((writer = ::open(QFile::encodeName(log).constData(),
                                                  O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0, 20000);
        const QByteArray chord = "<6>keypad: add keypad event 0x801c\n<6>keypad: add keypad event 0x800b\n";
        QCOMPARE(::write(writer, chord.constData(), size_t(chord.size())), ssize_t(chord.size()));
        ::close(writer);
    }
    // The idle window starts once the writer has gone: that is when a watcher
    // that treats end of file as data spins.
    probe.write("\n");
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    QVERIFY2(idleCpu(output) < maxIdleCpuPercent, output.constData());
    QVERIFY2(output.contains("chords " + QByteArray::number(chords) + '\n'), output.constData());
}

// --- Nothing a window manager, a pipe or a signal does ends Velkor ----------

// The platform's part, in the probe: a window closed by the window system or a
// dialog closed while the main widget is hidden ends nothing; a Switch whose
// line cannot be printed still sends its message; focus handed back to the
// hidden window rebuilds nothing.
void tst_Faults::windowAndStdout_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("window closed by the window manager")
        << QStringList{"lastwindow=wmclose"} << QByteArray("lastwindow wmclose hidden 1 alive 1 shown 1");
    QTest::newRow("About box closed while the window is hidden")
        << QStringList{"lastwindow=about"} << QByteArray("lastwindow about hidden 1 alive 1 shown 1");
    QTest::newRow("action dialog closed while the window is hidden")
        << QStringList{"lastwindow=select"} << QByteArray("lastwindow select hidden 1 alive 1 shown 1");
    QTest::newRow("Switch with stdout a closed pipe")
        << QStringList{"refresh", "stdout=closed", "switch", "stdout=back"} << QByteArray("raises 1 1");
    QTest::newRow("focus back to the hidden window")
        << QStringList{"hiddenfocus"} << QByteArray("hiddenfocus scans 0");
}

void tst_Faults::windowAndStdout()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, expected);

    const QString runs = scratch->filePath(QStringLiteral("ps-runs"));
    env.insert(QStringLiteral("VELKOR_PS_RUNS"), runs);
    setPs("echo run >> \"$VELKOR_PS_RUNS\"\n" + psListingCaller("/usr/SYSqtapp/calendar/calendar -cal"));
    QProcess probe;
    start(probe, steps + QStringList{QStringLiteral("idle=300")});
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains('\n' + expected + '\n') || output.startsWith(expected + '\n'),
             output.constData());
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    QVERIFY2(idleCpu(output) < maxIdleCpuPercent, output.constData());
}

namespace {

const QByteArray chordLines = "<4>keypad: add keypad event 0x801c\n<4>keypad: add keypad event 0x800b\n";

// Where the real program's stdout goes.
enum class Stdout { Read, ClosedPipe, UnreadPipe };

} // namespace

// Velkor itself, on a phone whose kernel log is a FIFO, with the window trace
// on and a fake ps that counts its runs and names each run's scan ("run<n>",
// then 40 sleepers).
void tst_Faults::residentVelkor_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("SIGHUP ends it cleanly") << QStringLiteral("SIGHUP");
    QTest::newRow("SIGPIPE does not end it") << QStringLiteral("SIGPIPE");
    QTest::newRow("stdout a closed pipe") << QStringLiteral("closed pipe");
    QTest::newRow("stdout a pipe nobody reads") << QStringLiteral("unread pipe");
    QTest::newRow("1000 raise()/hide() pairs") << QStringLiteral("flood");
}

void tst_Faults::residentVelkor()
{
    QFETCH(QString, fault);

    const QString log = phone->path(QStringLiteral("/proc/kmsg"));
    QDir().mkpath(QFileInfo(log).path());
    QCOMPARE(mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    const QString runsFile = scratch->filePath(QStringLiteral("ps-runs"));
    env.insert(QStringLiteral("VELKOR_PS_RUNS"), runsFile);
    setPs("n=$(( $(cat \"$VELKOR_PS_RUNS\" 2>/dev/null | wc -l) + 1 ))\n"
          "echo run >> \"$VELKOR_PS_RUNS\"\n"
          "printf '%s' '" + psHeader + "'\n"
          "printf 'ezx 4242 1 0 05:00 ? 00:00:00 /bin/run%s\\n' \"$n\"\n"
          "i=5000; while [ $i -lt 5040 ]; do\n"
          "  printf 'ezx %s 1 0 05:00 ? 00:00:00 /bin/sleep 1000\\n' $i; i=$((i + 1)); done\n");
    const auto runs = [&] {
        QFile file(runsFile);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };
    env.insert(QStringLiteral("VELKOR_TRACE_WINDOW"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const Stdout out = fault == QLatin1String("closed pipe") ? Stdout::ClosedPipe
        : fault == QLatin1String("unread pipe")              ? Stdout::UnreadPipe
                                                             : Stdout::Read;
    QProcess velkor;
    velkor.setProcessEnvironment(env);
    velkor.setChildProcessModifier([out] {
        if (out == Stdout::Read)
            return;
        int fds[2];
        if (pipe(fds) != 0)
            _exit(120);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        if (out == Stdout::ClosedPipe) {
            close(fds[0]);
        } else {
            // Kept open in Velkor itself and never read: the pipe only fills.
            fcntl(fds[0], F_SETPIPE_SZ, 4096);
        }
    });
    velkor.start(QStringLiteral(VELKOR_EXECUTABLE), QStringList());
    QVERIFY(velkor.waitForStarted());
    const pid_t pid = pid_t(velkor.processId());
    QVERIFY(pid > 0); // 0 would signal our own process group
    const QByteArray channel = "EZX/Application/" + QByteArray::number(pid);
    QTRY_VERIFY_WITH_TIMEOUT(QCopChannel::isRegistered(channel), 20000);
    int writer = -1;
    QTRY_VERIFY_WITH_TIMEOUT((writer = ::open(QFile::encodeName(log).constData(),
                                              O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0, 20000);
    const auto send = [&](const char* msg) { QCopChannel::send(channel, msg, QByteArray(4, '\0')); };
    QByteArray trace;
    const auto traced = [&] { return trace += velkor.readAllStandardOutput(); };

    // The chord shows the window and rebuilds its lists in every case.
    QCOMPARE(::write(writer, chordLines.constData(), size_t(chordLines.size())), ssize_t(chordLines.size()));
    QTRY_COMPARE_WITH_TIMEOUT(runs(), 1, 20000);

    if (fault == QLatin1String("SIGHUP")) {
        QTRY_VERIFY(traced().contains("lists end\n"));
        QCOMPARE(::kill(pid, SIGHUP), 0);
        QVERIFY(velkor.waitForFinished(20000));
        QCOMPARE(velkor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velkor.exitCode(), 0);
        // The ending steps ran: deleting the shown window hid it.
        QVERIFY2(traced().endsWith("window hidden\n"), trace.constData());
    } else if (fault == QLatin1String("flood")) {
        QTRY_VERIFY(traced().contains("lists end\n"));
        const int before = runs();
        for (int i = 0; i < 1000; ++i) {
            send("raise()");
            send("hide()");
        }
        send("raise()");
        // Settled: the window is shown and its lists come from the last scan
        // made, printed after its last show.
        const QByteArray last = "page 1: run";
        const auto settled = [&] {
            const qsizetype shown = traced().lastIndexOf("window shown\n");
            return trace.endsWith("lists end\n") && shown > trace.lastIndexOf("window hidden\n")
                && trace.mid(shown).contains(last + QByteArray::number(runs()) + ' ');
        };
        QTRY_VERIFY2_WITH_TIMEOUT(settled(), (QByteArray::number(runs()) + " scans, trace ends:\n"
                                               + trace.right(1000)).constData(), finishMs);
        const int scans = runs() - before;
        qInfo("%d scans for 1000 raise()/hide() pairs", scans);
        QVERIFY2(scans <= 100, qPrintable(QString::number(scans)));
    } else {
        if (fault == QLatin1String("SIGPIPE"))
            QCOMPARE(::kill(pid, SIGPIPE), 0);
        // Each show still rebuilds: the GUI thread never waits on stdout.
        // 40 rounds print about 50 KB of trace, twelve times the unread pipe.
        for (int round = 2; round <= 40; ++round) {
            send("hide()");
            send("raise()");
            QTRY_COMPARE_WITH_TIMEOUT(runs(), round, 10000);
        }
    }
    ::close(writer);
    if (velkor.state() != QProcess::NotRunning) {
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY(velkor.waitForFinished(20000));
        QCOMPARE(velkor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velkor.exitCode(), 0);
    }
}

QTEST_GUILESS_MAIN(tst_Faults)
#include "tst_Faults.moc"
