// What a phone can throw at Velkor, one row a fault. Each row runs
// fault_probe (the model and platform inside a phone application) as a
// process of its own and demands: it ends by itself in time (no hang), with
// status 0 (no crash, no sanitizer report), it is not spinning when idle, and
// every kill its shells attempt is logged by the kill guard, which lets none
// through except to processes this test started.
#include "BusHandshake.h"
#include "HostilePeer.h"
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "RegistryPhone.h"
#include "TestMachine.h"
#include "ThreadWakeups.h"
#include "ZApplication.h"
#include "ZConfig.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <xcb/xcb.h>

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

// One bit a pixel keeps a huge image cheap to make; it decodes to 32.
void writeImage(const QString& file, int side, Qt::GlobalColor colour)
{
    QImage picture(side, side, side > 2048 ? QImage::Format_Mono : QImage::Format_RGB32);
    if (side > 2048) {
        picture.setColorTable({QColor(colour).rgb(), QColor(Qt::black).rgb()});
        picture.fill(0);
    } else {
        picture.fill(colour);
    }
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QVERIFY(picture.save(file, "PNG"));
}

void makeFifo(const QString& file)
{
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
}

// Opening a FIFO for writing fails until a reader has it open: waits for the
// reader. -1 if none came.
int openWriter(const QString& fifo)
{
    int writer = -1;
    const bool opened = QTest::qWaitFor([&] {
        writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
    }, 20000);
    return opened ? writer : -1;
}

const QByteArray chord = "<6>keypad: add keypad event 0x801c\n<6>keypad: add keypad event 0x800b\n";

// The states of the kernel log, as functions of its path.
void logMissing(const QString& log)
{
    QVERIFY(QDir().mkpath(QFileInfo(log).path()));
}

void logFolderMissing(const QString&) {}

// It opens, but every read fails (root reads any mode).
void logUnreadable(const QString& log)
{
    QVERIFY(QDir().mkpath(log));
}

void logRegularFile(const QString& log)
{
    logMissing(log);
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<6>keypad: add keypad event 0x801c\n");
}

void logFifo(const QString& log)
{
    makeFifo(log);
}

// What a writer does to the kernel log while the watcher reads it.
void writeNothing(const QString&) {}

void writeChordThenClose(const QString& log)
{
    const int writer = openWriter(log);
    QVERIFY(writer >= 0);
    QCOMPARE(::write(writer, chord.constData(), size_t(chord.size())), ssize_t(chord.size()));
    ::close(writer);
}

// Chords, then lines of no interest: once the watcher has read those, it has
// handled every chord.
void writeChordFlood(const QString& log)
{
    const int writer = openWriter(log);
    QVERIFY(writer >= 0);
    QCOMPARE(::fcntl(writer, F_SETFL, 0), 0);
    const QByteArray flood = chord.repeated(100000) + QByteArray("<6>quiet\n").repeated(4096);
    for (qsizetype at = 0; at < flood.size();) {
        const ssize_t wrote = ::write(writer, flood.constData() + at, size_t(flood.size() - at));
        QVERIFY(wrote > 0);
        at += wrote;
    }
    int unread = -1;
    QTRY_VERIFY_WITH_TIMEOUT(::ioctl(writer, FIONREAD, &unread) == 0 && unread == 0, 20000);
    ::close(writer);
}

// The probe's CPU use over its idle window; no report counts as spinning.
int idleCpu(const QByteArray& output)
{
    const qsizetype at = output.indexOf("idle-cpu ");
    return at < 0 ? 100 : output.mid(at + 9).split('\n').constFirst().toInt();
}

// A session bus of the test's own, restartable on the same address, and a
// connection to it from outside Velkor. Its daemons end with it.
struct TestBus
{
    explicit TestBus(const QString& socket) : address(QStringLiteral("unix:path=") + socket) {}
    ~TestBus()
    {
        for (QProcess* d : {&daemon, &restarted}) {
            d->kill();
            d->waitForFinished();
        }
    }

    bool start(QProcess& d) const
    {
        d.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                 QStringLiteral("--print-address=1"), QStringLiteral("--address=") + address});
        return d.waitForReadyRead(10000) && d.processId() > 0;
    }

    // A connection under a name Qt has not seen: it hands out an old
    // connection for an old name. A bus restarted on the same address has
    // another guid: the address leaves it out.
    bool connect()
    {
        static int connections = 0;
        connection = QDBusConnection::connectToBus(address, QStringLiteral("faults-driver-%1").arg(++connections));
        return connection.isConnected();
    }

    static QDBusMessage message(const QByteArray& channel, const QByteArray& msg, const QByteArray& data)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QCopChannel::busName(channel), QCopChannel::objectPath(channel),
            QStringLiteral("velkor.QCop"), QStringLiteral("message"));
        call.setArguments({QString::fromLatin1(msg), data});
        call.setAutoStartService(false);
        return call;
    }

    const QString address;
    QProcess daemon;
    QProcess restarted;
    QDBusConnection connection{QString()};
};

} // namespace

namespace {
struct RunningVelkor;
void writeChordUntilRead(const QString& log);
}

// Column types that give a row its setup as data.

// What a row does to the phone, the fake ps or the probe's environment
// before the probe starts.
using Setup = std::function<void()>;
// Something done to a process a row started (the bus, an application).
using ProcessStep = std::function<void(QProcess&)>;
// Something done to the kernel log at this path.
using LogStep = std::function<void(const QString&)>;
// What makes the bus drop Velkor, whose application channel this is.
using BusFault = std::function<void(TestBus&, const QByteArray&)>;
// What a row does to a running Velkor.
using Drive = std::function<void(RunningVelkor&)>;
// Where the real program's stdout goes.
enum class Stdout { Read, ClosedPipe, UnreadPipe };
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(ProcessStep)
Q_DECLARE_METATYPE(LogStep)
Q_DECLARE_METATYPE(BusFault)
Q_DECLARE_METATYPE(Drive)
Q_DECLARE_METATYPE(Stdout)

class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void processTable_data();
    void processTable();
    void psCannotRun_data();
    void psCannotRun();
    void keptWhileHidden_data();
    void keptWhileHidden();
    void registries_data();
    void registries();
    void sessionBus_data();
    void sessionBus();
    void applications_data();
    void applications();
    void squattedChannel();
    void kernelLog_data();
    void kernelLog();
    void logReopenedOnceDescriptorsAreBack();
    void idleWatcher_data();
    void idleWatcher();
    void iconFiles_data();
    void iconFiles();
    void registriesAtLimit();
    void busDropsVelkor_data();
    void busDropsVelkor();
    void hostileBus_data();
    void hostileBus();
    void windowAndStdout_data();
    void windowAndStdout();
    void residentVelkor_data();
    void residentVelkor();
    void logNotAFile_data();
    void logNotAFile();
    void displayGone();
    void stallingBus_data();
    void stallingBus();
    void busOnX_data();
    void busOnX();
    void stalledHandshake_data();
    void stalledHandshake();
    void backgroundOnStoppingTerminal();
    void oneVelkorPerPhone();

private:
    void setPs(const QByteArray& script);
    void start(QProcess& process, const QStringList& steps);
    QByteArray waitForLine(QProcess& process, const QByteArray& prefix);
    QByteArray finish(QProcess& process);
    bool pingUntilAnswered(QProcess& probe, TestBus& bus, const QByteArray& channel,
                           const QElapsedTimer& waited);
    QList<int> killed() const;
    QString kmsgPath() const { return phone->path(QStringLiteral("/proc/kmsg")); }

    std::unique_ptr<RegistryPhone> phone;
    std::unique_ptr<QTemporaryDir> scratch;
    QProcessEnvironment env;
    QList<int> allowKill;
    QString probeDirectory; // the probe's working directory; empty: ours
    QStringList probeLauncher; // the command that runs the probe; empty: none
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
    phone = std::make_unique<RegistryPhone>();
    scratch = std::make_unique<QTemporaryDir>();
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELKOR_KILL_GUARD"), guardPath);
    env.insert(QStringLiteral("VELKOR_KILL_LOG"), scratch->filePath(QStringLiteral("kills")));
    allowKill.clear();
    probeDirectory.clear();
    probeLauncher.clear();
    phone->installRegistries();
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
    if (!probeDirectory.isEmpty())
        process.setWorkingDirectory(probeDirectory);
    if (probeLauncher.isEmpty())
        process.start(probePath, steps);
    else
        process.start(probeLauncher.constFirst(), probeLauncher.mid(1) + QStringList{probePath} + steps);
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

// Sends ping() on the probe's channel every half second until the probe says
// it received one, 15 s after waited started at the most.
bool tst_Faults::pingUntilAnswered(QProcess& probe, TestBus& bus, const QByteArray& channel,
                                   const QElapsedTimer& waited)
{
    bool answered = false;
    while (!answered && waited.elapsed() < TestMachine::deadline(15000) && probe.state() == QProcess::Running) {
        bus.connection.send(TestBus::message(channel, "ping()", QByteArray(4, '\0')));
        QElapsedTimer round;
        round.start();
        while (!answered && round.elapsed() < 500 && probe.waitForReadyRead(100)) {
            while (probe.canReadLine()) {
                const QByteArray line = probe.readLine();
                transcript[&probe] += line;
                answered = answered || line == "received ping()\n";
            }
        }
    }
    return answered;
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
    QTest::addColumn<int>("mostRecords"); // -1: any number

    const QByteArray printOutput = "exec cat \"$0.out\"\n";
    const QByteArray worker = "ezx  4242  1  0 05:00 ?  00:00:00 /usr/bin/worker --job 17\n";
    QByteArray hostilePids;
    for (const char* pid : {"0", "-1", "-0", "+0", "00", "-2147483648", "4294967295",
                            "99999999999", "0x10", "1e3", "-", "\t-1", "\xd9\xa1"})
        hostilePids += QByteArray("ezx ") + pid + " 1 0 05:00 ? 00:00:00 /bin/sh\n";

    QTest::newRow("ps missing from PATH") << QByteArray() << QByteArray() << true << QList<int>{} << -1;
    QTest::newRow("ps prints binary junk")
        << printOutput << psHeader + junk(4096, 8) << true << QList<int>{} << -1;
    QTest::newRow("ps prints 10 MB")
        << printOutput << psHeader + worker.repeated(10 * 1024 * 1024 / worker.size()) << false
        << QList<int>{} << -1;
    // Ended in time, but larger than any process table: the scan keeps the
    // whole lines of its first 16 MiB.
    QTest::newRow("ps prints 20 MB and ends")
        << printOutput << psHeader + worker.repeated(20 * 1024 * 1024 / worker.size()) << false
        << QList<int>{} << int(16 * 1024 * 1024 / worker.size());
    // Pid 1 runs from before any scan, so its record passes the check that
    // the process is still the one listed; the guard stops the kill itself.
    QTest::newRow("ps prints a 100 KB line")
        << printOutput
        << psHeader + "ezx 1 0 0 05:00 ? 00:00:00 /bin/long " + QByteArray(100 * 1024, 'x') + '\n'
        << true << QList<int>{1} << -1;
    // A PID column that is no positive number must never reach kill: 0 is
    // our own process group, -1 everybody. A line too short for a command
    // is still a task with its pid.
    QTest::newRow("PID column not a positive number")
        << printOutput << psHeader + hostilePids + "ezx 1\n" << true << QList<int>{1} << -1;
    QTest::newRow("ps never ends") << QByteArray("exec sleep 1000\n") << QByteArray() << false
                                   << QList<int>{} << -1;
    QTest::newRow("ps prints without end")
        << QByteArray("exec yes 'ezx 4242 1 0 05:00 ? 00:00:00 /bin/yes'\n") << QByteArray() << false
        << QList<int>{} << -1;
}

void tst_Faults::processTable()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, output);
    QFETCH(bool, act);
    QFETCH(QList<int>, kills);
    QFETCH(int, mostRecords);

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
    if (mostRecords >= 0) {
        const qsizetype at = report.indexOf("records ");
        QVERIFY2(at >= 0, report.right(2000).constData());
        const QList<QByteArray> counts = report.mid(at + 8).split('\n').constFirst().split(' ');
        QCOMPARE(counts.size(), 2);
        const int records = counts.at(0).toInt() + counts.at(1).toInt();
        QVERIFY2(records > 0 && records <= mostRecords, qPrintable(QString::number(records)));
    }
}

// A ps that cannot be run gives empty lists each time, and each time leaves
// nothing open behind.
void tst_Faults::psCannotRun_data()
{
    QTest::addColumn<Setup>("ps"); // what "ps" is in the only folder on PATH

    const auto file = [this](const QByteArray& content, QFile::Permissions permissions) {
        return Setup([this, content, permissions] {
            QFile ps(scratch->filePath(QStringLiteral("bin/ps")));
            QVERIFY(ps.open(QIODevice::WriteOnly));
            ps.write(content);
            ps.close();
            QVERIFY(ps.setPermissions(permissions));
        });
    };
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QTest::newRow("ps missing") << Setup([] {});
    QTest::newRow("ps not executable") << file("#!/bin/sh\necho\n", QFile::ReadOwner | QFile::WriteOwner);
    QTest::newRow("ps a directory")
        << Setup([this] { QVERIFY(QDir().mkpath(scratch->filePath(QStringLiteral("bin/ps")))); });
    QTest::newRow("ps with a bad interpreter") << file("#!/nonexistent/sh\necho\n", executable);
    QTest::newRow("ps of no executable format") << file(junk(4096, 29), executable);
}

void tst_Faults::psCannotRun()
{
    QFETCH(Setup, ps);

    QVERIFY(QDir().mkpath(scratch->filePath(QStringLiteral("bin"))));
    env.insert(QStringLiteral("PATH"), scratch->filePath(QStringLiteral("bin")));
    ps();
    if (QTest::currentTestFailed())
        return;
    const int shows = 25;
    QStringList steps{QStringLiteral("refresh"), QStringLiteral("fds")};
    for (int i = 0; i < shows; ++i)
        steps << QStringLiteral("refresh");
    QProcess probe;
    start(probe, steps << QStringLiteral("fds"));
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("\ndone\n"), output.right(2000).constData());
    QCOMPARE(output.count("records 0 0\n"), shows + 1);
    QList<int> fds;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("fds "))
            fds << line.mid(4).toInt();
    QCOMPARE(fds.size(), 2);
    qInfo("%d descriptors after the first scan, %d after %d more", fds.at(0), fds.at(1), shows);
    QCOMPARE(fds.at(1), fds.at(0));
}

// What a hidden Velkor keeps of its last lists: a table of short lines as
// long as the scan reads must not hold the phone's memory until the next show.
void tst_Faults::keptWhileHidden_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("mostKeptMiB"); // VmRSS while hidden

    // 21 bytes a line: the 16 MiB that the scan reads are about 800 000 records.
    QTest::newRow("ps prints 16 MB of short lines")
        << int((16 * 1024 * 1024 - psHeader.size()) / 21) << 64;
}

void tst_Faults::keptWhileHidden()
{
    QFETCH(int, records);
    QFETCH(int, mostKeptMiB);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitizer keeps freed memory for itself");
#endif
    if (!TestMachine::emulator().isEmpty())
        QSKIP(qPrintable(TestMachine::emulator()
                         + ": VmRSS counts the emulator's own memory (its translated code, its heap) with the "
                           "program's, and the program's part cannot be told apart"));
    QByteArray table = psHeader;
    table.reserve(table.size() + qsizetype(records) * 21);
    for (int i = 0; i < records; ++i)
        table += "e " + QByteArray::number(10000 + i % 90000) + " 1 0 0 ? 0 /b\n";
    setPs("exec cat \"$0.out\"\n");
    QFile file(scratch->filePath(QStringLiteral("bin/ps.out")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(table);
    file.close();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess probe;
    start(probe, {QStringLiteral("hiddenrss")});
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("\ndone\n"), output.right(2000).constData());
    const qsizetype at = output.indexOf("hiddenrss records ");
    QVERIFY2(at >= 0, output.right(2000).constData());
    const QList<QByteArray> f = output.mid(at).split('\n').constFirst().split(' ');
    QCOMPARE(f.size(), 5);
    QCOMPARE(f.at(2).toInt(), records);
    QVERIFY2(f.at(4).toLongLong() <= qint64(mostKeptMiB) * 1024, f.at(4).constData());
}

void tst_Faults::registries_data()
{
    QTest::addColumn<Setup>("fault");          // done to the memory-card registry, removed before
    QTest::addColumn<QByteArray>("command");   // the one application ps lists
    QTest::addColumn<QByteArray>("expected"); // its widget line: "<name> <type>"

    const QString card = QString::fromLatin1(PxApplicationList::CARD_REGISTRY);
    const QByteArray calendar = "/usr/SYSqtapp/calendar/calendar -cal";
    const QByteArray calendarRecord = "Calendar 2";
    QTest::newRow("registry missing") << Setup([] {}) << calendar << calendarRecord;
    QTest::newRow("registry is a directory")
        << Setup([this, card] { QVERIFY(QDir().mkpath(phone->path(card))); }) << calendar << calendarRecord;
    QTest::newRow("registry is a FIFO") << Setup([this, card] { makeFifo(phone->path(card)); }) << calendar
                                        << calendarRecord;
    QTest::newRow("registry is binary junk")
        << Setup([this, card] { phone->writeFile(card, junk(64 * 1024, 3)); }) << calendar << calendarRecord;
    // Ignored whole: its own entry is absent, the record keeps its program's name.
    QTest::newRow("registry of 50 MB") << Setup([this, card] {
        QByteArray group = "[g]\nMpkgFile = x.mpkg\nDirectory = d\nExec = e\nArgs =\nIcon = i.png\nName = N\n";
        QByteArray big;
        big.reserve(50 * 1024 * 1024 + group.size());
        for (int i = 0; big.size() < 50 * 1024 * 1024; ++i)
            big += group.replace(1, group.indexOf(']') - 1, QByteArray::number(i));
        phone->writeFile(card, big);
    }) << QByteArray("/mmc/mmca1/.system/QTDownLoad/d/e") << QByteArray("e 0");
    QTest::newRow("group with 10 000 keys") << Setup([this, card] {
        QByteArray big = "[many]\nName = Many\nJavaId = 9\n";
        for (int i = 0; i < 10000; ++i)
            big += "Key" + QByteArray::number(i) + " = value " + QByteArray::number(i) + '\n';
        phone->writeFile(card, big);
    }) << calendar << calendarRecord;
    // An installed package may carry any file, a FIFO too: loading it as an
    // image must not wait for a writer that never comes.
    QTest::newRow("icon file is a FIFO")
        << Setup([this] { makeFifo(phone->path(QStringLiteral("/ezxlocal/.system/QTDownLoad/notes/notes.png"))); })
        << QByteArray("/ezxlocal/.system/QTDownLoad/notes/notes") << QByteArray("Notes 1");
    // A memory card that stops answering: its registry counts as missing and
    // the other two are still read.
    QTest::newRow("registry on a hung file system") << Setup([this, card] {
        phone->writeFile(card, "[c]\nMpkgFile = c.mpkg\nDirectory = c\nExec = c\nName = Card\n");
        env.insert(QStringLiteral("VELKOR_HANG_READS"), QStringLiteral("/mmc/"));
    }) << calendar << calendarRecord;
    // Read through the link, its entry would name the record "Outside".
    QTest::newRow("registry a link out of the phone's root") << Setup([this, card] {
        const QString outside = scratch->filePath(QStringLiteral("outside/CardRegistry"));
        QVERIFY(QDir().mkpath(QFileInfo(outside).path()));
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[o]\nMpkgFile = o.mpkg\nDirectory = out\nExec = out\nName = Outside\n");
        file.close();
        QVERIFY(QDir().mkpath(QFileInfo(phone->path(card)).path()));
        QVERIFY(QFile::link(outside, phone->path(card)));
    }) << QByteArray("/mmc/mmca1/.system/QTDownLoad/out/out") << QByteArray("out 0");
}

void tst_Faults::registries()
{
    QFETCH(Setup, fault);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);

    // The memory-card registry takes the fault; the other two must still count.
    QFile::remove(phone->path(PxApplicationList::CARD_REGISTRY));
    fault();
    if (QTest::currentTestFailed())
        return;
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
    QTest::addColumn<bool>("bus");              // a bus of the test's own, or none at that address
    QTest::addColumn<ProcessStep>("fault");     // done to the bus while the probe pauses
    QTest::addColumn<QByteArray>("registered"); // what the probe sees before

    QTest::newRow("no session bus") << false << ProcessStep([](QProcess&) {})
                                    << QByteArray("registered @self 0");
    QTest::newRow("bus killed while running") << true << ProcessStep([](QProcess& daemon) {
        daemon.kill();
        QVERIFY(daemon.waitForFinished());
    }) << QByteArray("registered @self 1");
    QTest::newRow("bus stopped while running") << true << ProcessStep([](QProcess& daemon) {
        QCOMPARE(::kill(pid_t(daemon.processId()), SIGSTOP), 0);
    }) << QByteArray("registered @self 1");
}

void tst_Faults::sessionBus()
{
    QFETCH(bool, bus);
    QFETCH(ProcessStep, fault);
    QFETCH(QByteArray, registered);

    QProcess daemon;
    if (bus) {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--address=unix:path=") + scratch->filePath(QStringLiteral("bus"))});
        QVERIFY(daemon.waitForReadyRead(10000));
        QVERIFY(daemon.processId() > 0); // 0 would signal our own process group
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QString::fromLatin1(daemon.readLine().trimmed()));
    } else {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + scratch->filePath(QStringLiteral("no-bus")));
    }
    setPs(psListingCaller("/usr/SYSqtapp/calendar/calendar -cal"));

    QProcess probe;
    start(probe, {QStringLiteral("registered=@self"), QStringLiteral("pause"),
                  QStringLiteral("unregistered=@self"), QStringLiteral("send=@self"),
                  QStringLiteral("refresh"), QStringLiteral("act"), QStringLiteral("idle=300")});
    const int probePid = int(probe.processId());
    QCOMPARE(waitForLine(probe, "registered "), registered);
    QVERIFY(!waitForLine(probe, "paused").isEmpty());
    fault(daemon);
    probe.write("\n");
    const QByteArray output = finish(probe);
    if (daemon.state() != QProcess::NotRunning) {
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
    QTest::addColumn<ProcessStep>("before");      // done to the application before the probe starts
    QTest::addColumn<ProcessStep>("whilePaused"); // done to it between scan and action; none: no pause
    QTest::addColumn<bool>("forseKilled");        // the action ends it (and only it)

    QTest::newRow("exits between scan and action") << ProcessStep([](QProcess&) {})
        << ProcessStep([](QProcess& app) {
               app.kill();
               QVERIFY(app.waitForFinished());
           })
        << false;
    QTest::newRow("stopped with SIGSTOP") << ProcessStep([this](QProcess& app) {
        QCOMPARE(::kill(pid_t(app.processId()), SIGSTOP), 0);
        allowKill << int(app.processId());
    }) << ProcessStep() << true;
}

void tst_Faults::applications()
{
    QFETCH(ProcessStep, before);
    QFETCH(ProcessStep, whilePaused);
    QFETCH(bool, forseKilled);

    QProcess app;
    start(app, {QStringLiteral("app")});
    QVERIFY(!waitForLine(app, "ready").isEmpty());
    const int appPid = int(app.processId());
    QVERIFY(appPid > 0); // 0 would signal our own process group
    const QByteArray appLine = "ezx " + QByteArray::number(appPid)
        + " 1 0 05:00 ? 00:00:00 /usr/SYSqtapp/calendar/calendar -cal\n";
    setPs("printf '%s' '" + psHeader + appLine + "'\n");

    before(app);
    QProcess probe;
    QStringList steps{QStringLiteral("refresh"), QStringLiteral("widgets")};
    if (whilePaused)
        steps << QStringLiteral("pause");
    start(probe, steps + QStringList{QStringLiteral("act"), QStringLiteral("idle=300")});
    if (whilePaused) {
        QVERIFY(!waitForLine(probe, "paused").isEmpty());
        whilePaused(app);
        probe.write("\n");
    }
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("widget " + QByteArray::number(appPid) + " Calendar 2\n"), output.constData());
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    QVERIFY2(idleCpu(output) < maxIdleCpuPercent, output.constData());
    // The stopped record's own pid, and nothing else; nothing at all once
    // the record's process has gone.
    QCOMPARE(killed(), forseKilled ? QList<int>{appPid} : QList<int>{});
    if (forseKilled) {
        QVERIFY(app.waitForFinished(finishMs));
        QCOMPARE(app.exitStatus(), QProcess::CrashExit);
    }
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished();
    }
}

// A process that registers the application channel of another process
// (here the probe, for a plain sleeper) makes no application of it.
void tst_Faults::squattedChannel()
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(sleeper.waitForStarted());
    const QByteArray pid = QByteArray::number(sleeper.processId());
    setPs("printf '%s' '" + psHeader + "ezx " + pid
          + " 1 0 05:00 ? 00:00:00 /usr/SYSqtapp/calendar/calendar -cal\n'\n");

    QProcess probe;
    start(probe, {QStringLiteral("hold=") + QString::fromLatin1(ZApplication::applicationChannel(pid.toLongLong())),
                  QStringLiteral("refresh"), QStringLiteral("widgets"), QStringLiteral("idle=300")});
    const QByteArray output = finish(probe);
    sleeper.kill();
    sleeper.waitForFinished();
    QVERIFY2(output.startsWith("records 0 1\n"), output.constData());
    QVERIFY2(!output.contains("widget " + pid), output.constData());
    QVERIFY2(output.contains("\ndone\n"), output.constData());
}

void tst_Faults::kernelLog_data()
{
    QTest::addColumn<LogStep>("log");    // how the log is laid out
    QTest::addColumn<LogStep>("writer"); // what is written into it while the probe pauses
    QTest::addColumn<int>("chords");

    QTest::newRow("kernel log missing") << LogStep(logMissing) << LogStep(writeNothing) << 0;
    QTest::newRow("kernel log unreadable") << LogStep(logUnreadable) << LogStep(writeNothing) << 0;
    QTest::newRow("FIFO whose writer closed") << LogStep(logFifo) << LogStep(writeChordThenClose) << 1;
    // The GUI thread is busy all the while: one show-window event waits for it.
    QTest::newRow("chord flood while the GUI is busy") << LogStep(logFifo) << LogStep(writeChordFlood) << 1;
}

void tst_Faults::kernelLog()
{
    QFETCH(LogStep, log);
    QFETCH(LogStep, writer);
    QFETCH(int, chords);

    log(kmsgPath());
    if (QTest::currentTestFailed())
        return;
    QProcess probe;
    start(probe, {QStringLiteral("watch"), QStringLiteral("pause"), QStringLiteral("idle=500"),
                  QStringLiteral("unwatch")});
    QVERIFY(!waitForLine(probe, "paused").isEmpty());
    writer(kmsgPath());
    if (QTest::currentTestFailed())
        return;
    // The idle window starts once the writer has gone: that is when a watcher
    // that treats end of file as data spins.
    probe.write("\n");
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    QVERIFY2(idleCpu(output) < maxIdleCpuPercent, output.constData());
    QVERIFY2(output.contains("chords " + QByteArray::number(chords) + '\n'), output.constData());
}

namespace {

QStringList descriptors(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

// The descriptor by which process pid has the file at path open, or -1.
int descriptorOf(qint64 pid, const QString& path)
{
    for (const QString& fd : descriptors(pid))
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)) == path)
            return fd.toInt();
    return -1;
}

int lowestFreeDescriptor(qint64 pid)
{
    QList<int> used;
    for (const QString& fd : descriptors(pid))
        used << fd.toInt();
    int free = 0;
    while (used.contains(free))
        ++free;
    return free;
}

} // namespace

// Descriptors run out just as the keypad's writer closes the log: the
// watcher cannot open it again then, and must do so once they are back.
void tst_Faults::logReopenedOnceDescriptorsAreBack()
{
    const QString log = kmsgPath();
    makeFifo(log);
    QProcess probe;
    start(probe, {QStringLiteral("watch"), QStringLiteral("pause"), QStringLiteral("idle=200"),
                  QStringLiteral("pause"), QStringLiteral("unwatch")});
    QVERIFY(!waitForLine(probe, "paused").isEmpty());
    const int writer = openWriter(log);
    QVERIFY(writer >= 0);
    QCOMPARE(::write(writer, chord.constData(), size_t(chord.size())), ssize_t(chord.size()));
    int unread = -1;
    QTRY_VERIFY_WITH_TIMEOUT(::ioctl(writer, FIONREAD, &unread) == 0 && unread == 0, 20000);
    probe.write("\n");
    QVERIFY(!waitForLine(probe, "paused").isEmpty());

    // No descriptor free below the limit, the watcher's own included once
    // it has closed it.
    const pid_t pid = pid_t(probe.processId());
    const int watching = descriptorOf(pid, log);
    QVERIFY(watching >= 0);
    rlimit before = {};
    QCOMPARE(prlimit(pid, RLIMIT_NOFILE, nullptr, &before), 0);
    rlimit none = before;
    none.rlim_cur = rlim_t(qMin(watching, lowestFreeDescriptor(pid)));
    QCOMPARE(prlimit(pid, RLIMIT_NOFILE, &none, nullptr), 0);
    ::close(writer);
    // It has closed the log and, its open refused, waits.
    QTRY_VERIFY_WITH_TIMEOUT(descriptorOf(pid, log) < 0 && ThreadWakeups::waitsInPoll(pid, "KeyMsgReader"), 20000);
    QCOMPARE(prlimit(pid, RLIMIT_NOFILE, &before, nullptr), 0);

    QElapsedTimer back;
    back.start();
    writeChordUntilRead(log);
    if (QTest::currentTestFailed())
        return;
    qInfo("the log open again %lld ms after the limit was lifted", back.elapsed());
    probe.write("\n");
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("chords 2\n"), output.constData());
}

void tst_Faults::idleWatcher_data()
{
    QTest::addColumn<LogStep>("log");

    QTest::newRow("idle wake-ups, kernel log missing") << LogStep(logMissing);
    QTest::newRow("idle wake-ups, kernel log's folder missing") << LogStep(logFolderMissing);
    QTest::newRow("idle wake-ups, kernel log unreadable") << LogStep(logUnreadable);
    QTest::newRow("idle wake-ups, regular file at its end") << LogStep(logRegularFile);
    QTest::newRow("idle wake-ups, FIFO without writer") << LogStep(logFifo);
}

// Hidden and idle, the watcher thread does not wake at all, whatever state
// the kernel log is in.
void tst_Faults::idleWatcher()
{
    QFETCH(LogStep, log);

    log(kmsgPath());
    if (QTest::currentTestFailed())
        return;
    QProcess probe;
    start(probe, {QStringLiteral("watch"), QStringLiteral("watcher-wakeups=1500"),
                  QStringLiteral("unwatch")});
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    QVERIFY2(output.contains("watcher-wakeups 0\n"), output.constData());
}

void tst_Faults::iconFiles_data()
{
    QTest::addColumn<Setup>("setup");       // the registry entry and its icon file
    QTest::addColumn<QByteArray>("command"); // the entry's command line, as ps lists it
    QTest::addColumn<int>("instances");      // records showing the icon
    QTest::addColumn<QByteArray>("shown");   // the file's colour, or empty: refused

    const QByteArray red = "#ff0000";
    const QByteArray cardEntry = "[app]\nMpkgFile = app.mpkg\nDirectory = app\nExec = app\nIcon = app.png\n"
                                 "Name = App\n";
    const QByteArray cardApp = "/mmc/mmca1/.system/QTDownLoad/app/app";
    const auto cardIcon = [this, cardEntry](int side) {
        return Setup([this, cardEntry, side] {
            phone->writeFile(PxApplicationList::CARD_REGISTRY, cardEntry);
            writeImage(phone->path(QStringLiteral("/mmc/mmca1/.system/QTDownLoad/app/app.png")), side, Qt::red);
        });
    };
    QTest::newRow("card icon of 5790x5790 pixels, four instances") << cardIcon(5790) << cardApp << 4
                                                                    << QByteArray();
    QTest::newRow("card icon of 1024x1024 pixels, four instances") << cardIcon(1024) << cardApp << 4 << red;
    QTest::newRow("system icon of 5790x5790 pixels") << Setup([this] {
        writeImage(phone->path(QStringLiteral("/usr/SYSqtapp/icons/calendar_big.gif")), 5790, Qt::red);
    }) << QByteArray("/usr/SYSqtapp/calendar/calendar -cal") << 1 << QByteArray();
    QTest::newRow("card icon on a hung file system") << Setup([this, cardEntry] {
        phone->writeFile(PxApplicationList::CARD_REGISTRY,
                         QByteArray(cardEntry).replace("Directory = app", "Directory = hung-fs"));
        writeImage(phone->path(QStringLiteral("/mmc/mmca1/.system/QTDownLoad/hung-fs/app.png")), 16, Qt::red);
        env.insert(QStringLiteral("VELKOR_HANG_READS"), QStringLiteral("/hung-fs/"));
    }) << QByteArray("/mmc/mmca1/.system/QTDownLoad/hung-fs/app") << 1 << QByteArray();
    // Read outside the phone's root, a file in Velkor's working directory
    // would show instead.
    QTest::newRow("relative Directory in a Java entry") << Setup([this] {
        phone->writeFile(PxApplicationList::CARD_REGISTRY,
                         "[java]\nJavaId = 4711\nDirectory = games/4711\nIcon = icon.png\nName = Game\n");
        writeImage(phone->path(QStringLiteral("/games/4711/icon.png")), 32, Qt::red);
        probeDirectory = scratch->filePath(QStringLiteral("cwd"));
        writeImage(probeDirectory + QStringLiteral("/games/4711/icon.png"), 32, Qt::green);
    }) << QByteArray("/usr/SYSjava/kvm -launch 4711") << 1 << red;
    // Links inside the phone's root that lead out of it, to a file or a
    // folder: what lies outside is not read, the standard icon shows.
    QTest::newRow("card icon a link out of the phone's root") << Setup([this, cardEntry] {
        const QString outside = scratch->filePath(QStringLiteral("outside"));
        phone->writeFile(PxApplicationList::CARD_REGISTRY, cardEntry);
        writeImage(outside + QStringLiteral("/app.png"), 16, Qt::red);
        const QString icon = phone->path(QStringLiteral("/mmc/mmca1/.system/QTDownLoad/app/app.png"));
        QVERIFY(QDir().mkpath(QFileInfo(icon).path()));
        QVERIFY(QFile::link(outside + QStringLiteral("/app.png"), icon));
    }) << cardApp << 1 << QByteArray();
    QTest::newRow("card icon's folder a link out of the phone's root") << Setup([this, cardEntry] {
        const QString outside = scratch->filePath(QStringLiteral("outside"));
        phone->writeFile(PxApplicationList::CARD_REGISTRY, cardEntry);
        writeImage(outside + QStringLiteral("/app.png"), 16, Qt::red);
        const QString folder = phone->path(QStringLiteral("/mmc/mmca1/.system/QTDownLoad/app"));
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        QVERIFY(QFile::link(outside, folder));
    }) << cardApp << 1 << QByteArray();
}

// Icon files as registries name them: whatever their size or file system,
// each shows at list size, is decoded once per refresh, and the refresh ends.
void tst_Faults::iconFiles()
{
    QFETCH(Setup, setup);
    QFETCH(QByteArray, command);
    QFETCH(int, instances);
    QFETCH(QByteArray, shown);

    setup();
    if (QTest::currentTestFailed())
        return;
    QByteArray more;
    for (int i = 1; i < instances; ++i)
        more += "printf 'ezx %s 1 0 05:00 ? 00:00:00 " + command + "\\n' \"$PPID\"\n";
    setPs(psListingCaller(command, more));

    QProcess probe;
    start(probe, {QStringLiteral("refresh"), QStringLiteral("icons")});
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    QList<QByteArray> icons;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("icon "))
            icons << line;
    }
    QVERIFY2(icons.size() == instances, output.constData());
    for (const QByteArray& line : icons) {
        const QList<QByteArray> f = line.split(' ');
        QVERIFY2(f.size() == 5, line.constData());
        const QList<QByteArray> size = f.at(2).split('x');
        QVERIFY2(size.constFirst().toInt() <= 48 && size.constLast().toInt() <= 48, line.constData());
        if (shown.isEmpty())
            QVERIFY2(f.at(4) != "#ff0000", line.constData());
        else
            QCOMPARE(f.at(4), shown);
        // Decoded once: every record shows the same pixmap.
        QCOMPARE(f.at(3), icons.constFirst().split(' ').at(3));
    }
}

// All three registries as large as the reader takes, of the smallest groups
// that each file an entry: a refresh over them must not cost the phone's
// memory (the bound here is far above what a refresh needs, far below what
// reading them as strings costs).
void tst_Faults::registriesAtLimit()
{
    phone->fillRegistriesToLimit();
    setPs(psListingCaller("/usr/SYSjava/kvm -launch 7"));

    QProcess probe;
    start(probe, {QStringLiteral("peak-rss"), QStringLiteral("refresh"), QStringLiteral("widgets"),
                  QStringLiteral("peak-rss")});
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    // The installed-downloads entry of the same command wins over the card's.
    QVERIFY2(output.contains(" kvm 1\n"), output.constData());
    QList<qint64> peaks;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("peak-rss "))
            peaks << line.mid(9).toLongLong();
    }
    QCOMPARE(peaks.size(), 2);
    QVERIFY2(peaks.at(1) - peaks.at(0) < 150 * 1024, output.constData());
}

void tst_Faults::busDropsVelkor_data()
{
    QTest::addColumn<BusFault>("drop"); // what makes the bus drop Velkor

    // The bus drops a connection that will not take a message this large.
    QTest::newRow("a 64 MiB message to Velkor's channel") << BusFault([](TestBus& bus, const QByteArray& channel) {
        QVERIFY(bus.connection.send(TestBus::message(channel, "large()", QByteArray(64 * 1024 * 1024, 'x'))));
    });
    QTest::newRow("bus restarted on the same address") << BusFault([](TestBus& bus, const QByteArray&) {
        bus.daemon.terminate();
        QVERIFY(bus.daemon.waitForFinished());
        QVERIFY(bus.start(bus.restarted));
        QVERIFY(bus.connect());
    });
    // Thread creation refused (as at a process or memory limit) while the
    // bus restarts, and allowed again once Velkor has been refused twice.
    QTest::newRow("no thread to be had while the bus restarts") << BusFault([](TestBus& bus, const QByteArray&) {
        const QString flag = QFileInfo(bus.address.mid(int(qstrlen("unix:path=")))).dir().filePath(QStringLiteral("no-threads"));
        QFile refusals(flag);
        QVERIFY(refusals.open(QIODevice::WriteOnly));
        refusals.close();
        bus.daemon.terminate();
        QVERIFY(bus.daemon.waitForFinished());
        QVERIFY(bus.start(bus.restarted));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(flag).size() >= qint64(2 * qstrlen("refused\n")), 20000);
        QVERIFY(QFile::remove(flag));
        QVERIFY(bus.connect());
    });
}

// Whatever dropped the connection, Velkor answers its channel again within a
// few seconds, and waits for the bus without spinning.
void tst_Faults::busDropsVelkor()
{
    QFETCH(BusFault, drop);

    TestBus bus(scratch->filePath(QStringLiteral("bus")));
    QVERIFY(bus.start(bus.daemon));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    // No thread is refused while this file does not exist.
    env.insert(QStringLiteral("VELKOR_REFUSE_THREADS"), scratch->filePath(QStringLiteral("no-threads")));

    QProcess probe;
    start(probe, {QStringLiteral("listen"), QStringLiteral("idle=300")});
    QVERIFY(!waitForLine(probe, "listening").isEmpty());
    const QByteArray channel = ZApplication::applicationChannel(probe.processId());
    QVERIFY(bus.connect());
    drop(bus, channel);
    if (QTest::currentTestFailed())
        return;

    // A message sent while Velkor is away is lost: ask until it answers.
    QElapsedTimer waited;
    waited.start();
    const bool answered = pingUntilAnswered(probe, bus, channel, waited);
    bus.connection.send(TestBus::message(channel, "stop()", QByteArray()));
    const QByteArray output = finish(probe);
    QVERIFY2(answered, output.constData());
    QVERIFY2(waited.elapsed() < TestMachine::deadline(10000), "Velkor took more than a few seconds to answer again");
}

namespace {

// Velkor's channel as a hostile peer calls it: any member, signature and path.
QDBusMessage rawCall(const QByteArray& channel, const QString& path, const QString& member,
                     const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QCopChannel::busName(channel), path,
                                                       QStringLiteral("velkor.QCop"), member);
    call.setArguments(args);
    call.setAutoStartService(false);
    return call;
}

// Once the driver's connection has handed all it sent to the bus.
void flushed(TestBus& bus)
{
    const QDBusMessage reply = bus.connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")), QDBus::Block, 60000);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
}

#if defined(__SANITIZE_ADDRESS__)
const bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool underAddressSanitizer = true;
#else
const bool underAddressSanitizer = false;
#endif
#else
const bool underAddressSanitizer = false;
#endif

const qsizetype hugeBytes = 63 * 1024 * 1024 + 512 * 1024;

BusFault huge(const QString& member, const QVariantList& args)
{
    return BusFault([member, args](TestBus& bus, const QByteArray& channel) {
        QVERIFY(bus.connection.send(rawCall(channel, QCopChannel::objectPath(channel), member, args)));
        flushed(bus);
    });
}

// The bus daemon gone, and in its place a peer that accepts every connection
// and never says a word; then, if asked, a bus again at the same address.
BusFault silentPeer(bool busComesBack)
{
    return BusFault([busComesBack](TestBus& bus, const QByteArray&) {
        bus.daemon.kill();
        QVERIFY(bus.daemon.waitForFinished());
        const QByteArray socket = QFile::encodeName(bus.address.mid(int(qstrlen("unix:path="))));
        ::unlink(socket.constData());
        const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(silent >= 0);
        sockaddr_un where = {};
        where.sun_family = AF_UNIX;
        qstrncpy(where.sun_path, socket.constData(), sizeof where.sun_path);
        QCOMPARE(::bind(silent, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
        QCOMPARE(::listen(silent, 64), 0);
        QList<int> held;
        const auto acceptAll = [&] {
            for (int peer; (peer = ::accept4(silent, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                held << peer;
            return held.size();
        };
        // Velkor tries it, and if the bus is to come back, tries it again.
        QTRY_VERIFY_WITH_TIMEOUT(acceptAll() >= (busComesBack ? 2 : 1), 20000);
        const auto closeAll = [held, silent, socket] {
            for (int fd : held)
                ::close(fd);
            ::close(silent);
            ::unlink(socket.constData());
        };
        if (!busComesBack) {
            // Velkor still sits in (or retries) a handshake when SIGTERM comes:
            // the peer's connections stay open until the test ends.
            QObject* keeper = new QObject(QCoreApplication::instance());
            QObject::connect(keeper, &QObject::destroyed, closeAll);
            QTimer::singleShot(15000, keeper, [keeper] { delete keeper; });
            return;
        }
        closeAll();
        QVERIFY(bus.start(bus.restarted));
        QVERIFY(bus.connect());
    });
}

// A method call as the wire carries it (little-endian), its arguments of
// `signature` already marshalled in `body`.
QByteArray wireCall(quint32 serial, const QByteArray& destination, const QByteArray& path, const QByteArray& member,
                    const QByteArray& signature, const QByteArray& body, bool replyExpected)
{
    const auto u32 = [](QByteArray& m, quint32 v) {
        for (int i = 0; i < 4; ++i)
            m.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray fields;
    const auto field = [&](char code, char type, const QByteArray& value) {
        while (fields.size() % 8)
            fields.append('\0');
        fields.append(code).append('\1').append(type).append('\0');
        if (type == 'g') {
            fields.append(char(value.size()));
        } else {
            u32(fields, quint32(value.size()));
        }
        fields.append(value).append('\0');
    };
    field(1, 'o', path);
    field(6, 's', destination);
    field(2, 's', "velkor.QCop");
    field(3, 's', member);
    field(8, 'g', signature);
    QByteArray m("l\1", 2);
    m.append(replyExpected ? '\0' : '\1').append('\1');
    u32(m, quint32(body.size()));
    u32(m, serial);
    u32(m, quint32(fields.size()));
    m.append(fields);
    while (m.size() % 8)
        m.append('\0');
    return m + body;
}

// `peers` connections to the bus, each sending `calls` calls to Velkor's
// channel of a signature it refuses, each expecting a reply, side by side,
// then a "flooded()" message; none of them ever reads a reply. They stay
// open for a minute.
BusFault unreadFlood(int peers, int calls)
{
    return BusFault([peers, calls](TestBus& bus, const QByteArray& channel) {
        const QByteArray socketPath = QFile::encodeName(bus.address.mid(int(qstrlen("unix:path="))));
        const QByteArray destination = QCopChannel::busName(channel).toLatin1();
        const QByteArray path = QCopChannel::objectPath(channel).toLatin1();
        // "si": "x()", then an int32 on its 4-byte boundary.
        QByteArray refused("\3\0\0\0x()\0\7\0\0\0", 12);
        QByteArray marker("\11\0\0\0flooded()\0\0\0\0\0\0\0", 20);
        QList<int> fds;
        QList<QByteArray> pending;
        for (int p = 0; p < peers; ++p) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            fds << fd;
            sockaddr_un where = {};
            where.sun_family = AF_UNIX;
            qstrncpy(where.sun_path, socketPath.constData(), sizeof where.sun_path);
            QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
            QVERIFY(BusHandshake::answersOn(fd, 5000));
            QByteArray all;
            for (int i = 0; i < calls; ++i)
                all += wireCall(quint32(i + 2), destination, path, "message", "si", refused, true);
            all += wireCall(quint32(calls + 2), destination, path, "message", "say", marker, false);
            pending << all;
            QCOMPARE(::fcntl(fd, F_SETFL, O_NONBLOCK), 0);
        }
        QObject* keeper = new QObject(QCoreApplication::instance());
        QObject::connect(keeper, &QObject::destroyed, [fds] {
            for (int fd : fds)
                ::close(fd);
        });
        QTimer::singleShot(60000, keeper, [keeper] { delete keeper; });
        // Round robin, so that the bus has all of them at once.
        for (bool more = true; more;) {
            more = false;
            for (int p = 0; p < peers; ++p) {
                QByteArray& left = pending[p];
                if (left.isEmpty())
                    continue;
                more = true;
                pollfd out = {fds.at(p), POLLOUT, 0};
                if (::poll(&out, 1, 10) != 1)
                    continue;
                const ssize_t n = ::send(fds.at(p), left.constData(), size_t(qMin<qsizetype>(left.size(), 65536)),
                                         MSG_NOSIGNAL);
                QVERIFY(n > 0 || errno == EAGAIN);
                if (n > 0)
                    left.remove(0, n);
            }
        }
    });
}

} // namespace

// What a peer on the bus, or the bus's address, can do to Velkor's channel:
// whatever it was, Velkor answers again within a few seconds, or ends at
// once on SIGTERM; a flood leaves no lasting cost.
void tst_Faults::hostileBus_data()
{
    QTest::addColumn<BusFault>("attack");
    QTest::addColumn<bool>("xdg");       // the bus found at $XDG_RUNTIME_DIR/bus, no address in the environment
    QTest::addColumn<bool>("busyGui");   // the GUI thread busy while the attack runs
    QTest::addColumn<bool>("terminate"); // SIGTERM after the attack, instead of asking for an answer
    QTest::addColumn<int>("rssSlackKb"); // most memory the attack may leave behind; -1: not checked

    QTest::newRow("silent peer at the bus's address, SIGTERM")
        << silentPeer(false) << false << false << true << -1;
    QTest::newRow("silent peer at the bus's address, then the bus back")
        << silentPeer(true) << false << false << false << -1;
    QTest::newRow("bus at XDG_RUNTIME_DIR restarted") << BusFault([](TestBus& bus, const QByteArray&) {
        bus.daemon.terminate();
        QVERIFY(bus.daemon.waitForFinished());
        QVERIFY(bus.start(bus.restarted));
        QVERIFY(bus.connect());
    }) << true << false << false << -1;
    QTest::newRow("100 messages of 1000 KiB while the GUI is busy")
        << BusFault([](TestBus& bus, const QByteArray& channel) {
               for (int i = 0; i < 100; ++i)
                   QVERIFY(bus.connection.send(TestBus::message(channel, "big()", QByteArray(1000 * 1024, 'x'))));
               flushed(bus);
           }) << false << true << false << -1;
    QTest::newRow("63.5 MiB of signature ay")
        << huge(QStringLiteral("message"), {QByteArray(hugeBytes, 'x')}) << false << false << false << -1;
    QTest::newRow("63.5 MiB of signature sayi")
        << huge(QStringLiteral("message"), {QStringLiteral("large()"), QByteArray(hugeBytes, 'x'), 1})
        << false << false << false << -1;
    QTest::newRow("63.5 MiB to another member")
        << huge(QStringLiteral("other"), {QStringLiteral("large()"), QByteArray(hugeBytes, 'x')})
        << false << false << false << -1;
    QTest::newRow("200 000 refused calls") << BusFault([](TestBus& bus, const QByteArray& channel) {
        const QString path = QCopChannel::objectPath(channel);
        for (int i = 0; i < 200000; ++i) {
            const int kind = i % 3;
            QVERIFY(bus.connection.send(
                kind == 0 ? rawCall(channel, path, QStringLiteral("message"), {QStringLiteral("x()"), i})
                : kind == 1 ? rawCall(channel, path, QStringLiteral("other"), {QStringLiteral("x()"), QByteArray(8, 'x')})
                            : rawCall(channel, QStringLiteral("/elsewhere"), QStringLiteral("message"),
                                      {QStringLiteral("x()"), QByteArray(8, 'x')})));
        }
        flushed(bus);
    }) << false << false << false << 5 * 1024;
    // Their error replies wait in Velkor's connection until the bus, busy
    // with the flood, reads them: they must not pile up.
    QTest::newRow("30 000 refused calls from 3 peers that never read")
        << unreadFlood(3, 10000) << false << false << false << 5 * 1024;
}

void tst_Faults::hostileBus()
{
    QFETCH(BusFault, attack);
    QFETCH(bool, xdg);
    QFETCH(bool, busyGui);
    QFETCH(bool, terminate);
    QFETCH(int, rssSlackKb);

    const QString runtime = scratch->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TestBus bus(runtime + QStringLiteral("/bus"));
    QVERIFY(bus.start(bus.daemon));
    if (xdg) {
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    } else {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    }

    // SIGTERM goes to Velkor itself, with its ending steps; all else to the probe.
    QProcess probe;
    if (terminate) {
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(VELKOR_EXECUTABLE), QStringList());
        QVERIFY(probe.waitForStarted());
    } else {
        QStringList steps{QStringLiteral("listen"), QStringLiteral("idle=300")};
        if (busyGui)
            steps = QStringList{QStringLiteral("peak-rss"), QStringLiteral("pause")} + steps
                + QStringList{QStringLiteral("peak-rss")};
        start(probe, steps);
    }
    QVERIFY(probe.processId() > 0); // 0 would signal our own process group
    const QByteArray channel = ZApplication::applicationChannel(probe.processId());
    QVERIFY(bus.connect());
    if (terminate) {
        QTRY_VERIFY_WITH_TIMEOUT(bus.connection.interface()->isServiceRegistered(QCopChannel::busName(channel)),
                                 20000);
    } else {
        QVERIFY(!waitForLine(probe, busyGui ? "paused" : "listening").isEmpty());
    }
    const auto rss = [&] {
        bus.connection.send(TestBus::message(channel, "rss()", QByteArray()));
        return waitForLine(probe, "rss ").mid(4).toLongLong();
    };
    const qint64 rssBefore = rssSlackKb >= 0 ? rss() : 0;
    attack(bus, channel);
    if (QTest::currentTestFailed())
        return;
    if (busyGui) {
        // Let the bus hand over what it holds for Velkor while it is busy.
        QTest::qWait(2000);
        probe.write("\n");
    }

    if (terminate) {
        QElapsedTimer ending;
        ending.start();
        QCOMPARE(::kill(pid_t(probe.processId()), SIGTERM), 0);
        const bool ended = probe.waitForFinished(10000);
        if (!ended) {
            probe.kill();
            probe.waitForFinished();
        }
        QVERIFY2(ended, "SIGTERM did not end Velkor");
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        qInfo("ended %lld ms after SIGTERM", ending.elapsed());
        return;
    }

    // A message sent while Velkor is away is lost: ask until it answers.
    QElapsedTimer waited;
    waited.start();
    const bool answered = pingUntilAnswered(probe, bus, channel, waited);
    const qint64 answeredMs = waited.elapsed();
    const qint64 rssAfter = rssSlackKb >= 0 && answered ? rss() : 0;
    bus.connection.send(TestBus::message(channel, "stop()", QByteArray()));
    const bool ended = probe.waitForFinished(20000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished();
    }
    const QByteArray err = probe.readAllStandardError();
    const QByteArray out = transcript.take(&probe) + probe.readAllStandardOutput();
    QVERIFY2(answered, err.right(2000).constData());
    qInfo("answered %lld ms after the attack", answeredMs);
    QVERIFY2(answeredMs < TestMachine::deadline(10000), "Velkor took more than a few seconds to answer again");
    QVERIFY2(ended && probe.exitCode() == 0, err.right(2000).constData());
    QVERIFY2(!err.contains("QSocketNotifier"), err.right(2000).constData());
    if (busyGui) {
        // What waited for the busy GUI thread stayed far below the 100 MB sent.
        QList<qint64> peaks;
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("peak-rss "))
                peaks << line.mid(9).toLongLong();
        QCOMPARE(peaks.size(), 2);
        qInfo("peak RSS %lld KB before the flood, %lld KB after", peaks.at(0), peaks.at(1));
        if (!underAddressSanitizer)
            QVERIFY2(peaks.at(1) - peaks.at(0) < 32 * 1024, qPrintable(QString::number(peaks.at(1) - peaks.at(0))));
    }
    if (rssSlackKb >= 0) {
        qInfo("RSS %lld KB before the attack, %lld KB after", rssBefore, rssAfter);
        QVERIFY(rssBefore > 0 && rssAfter > 0);
        // AddressSanitizer keeps freed memory in quarantine: there RSS tells
        // of the sanitizer, not of Velkor.
        if (!underAddressSanitizer)
            QVERIFY2(rssAfter - rssBefore < rssSlackKb, qPrintable(QString::number(rssAfter - rssBefore)));
    }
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

// Velkor itself, started by residentVelkor(), as a row's drive sees it.
struct RunningVelkor
{
    ~RunningVelkor()
    {
        if (pidfd >= 0)
            ::close(pidfd);
    }

    QProcess process;
    pid_t pid = 0;
    int pidfd = -1; // names this process even once its pid is free again
    QByteArray channel;
    QString runsFile;
    QString traceFile; // stdout, where it is a file the test reads
    QByteArray trace;

    // The scans so far: the fake ps counts its runs.
    int runs() const
    {
        QFile file(runsFile);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    // The window trace so far.
    const QByteArray& traced()
    {
        QFile file(traceFile);
        if (file.open(QIODevice::ReadOnly) && file.seek(trace.size()))
            trace += file.readAll();
        return trace;
    }
    void send(const char* msg) const { QCopChannel::send(channel, msg, QByteArray(4, '\0')); }
    // Through the pidfd: false once the process has gone.
    bool signal(int number) const { return syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0) == 0; }
    bool ended() const
    {
        pollfd exited = {pidfd, POLLIN, 0};
        return poll(&exited, 1, 0) == 1;
    }
};

// A drive starts once the chord has shown the window and its first scan ran.
void endsCleanlyOnSighup(RunningVelkor& velkor)
{
    QTRY_VERIFY(velkor.traced().contains("lists end\n"));
    QCOMPARE(::kill(velkor.pid, SIGHUP), 0);
    QVERIFY(velkor.process.waitForFinished(20000));
    QCOMPARE(velkor.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velkor.process.exitCode(), 0);
    // The ending steps ran: deleting the shown window hid it.
    QVERIFY2(velkor.traced().endsWith("window hidden\n"), velkor.trace.constData());
}

void settlesAfterFlood(RunningVelkor& velkor)
{
    QTRY_VERIFY(velkor.traced().contains("lists end\n"));
    const int before = velkor.runs();
    for (int i = 0; i < 1000; ++i) {
        velkor.send("raise()");
        velkor.send("hide()");
    }
    velkor.send("raise()");
    // Settled: the window is shown and its lists come from the last scan
    // made, printed after its last show; the flood has made one at least
    // (before it is seen, the first show's trace looks settled too).
    const QByteArray last = "page 1: run";
    const auto settled = [&] {
        const QByteArray& trace = velkor.traced();
        const qsizetype shown = trace.lastIndexOf("window shown\n");
        return velkor.runs() > before && trace.endsWith("lists end\n")
            && shown > trace.lastIndexOf("window hidden\n")
            && trace.mid(shown).contains(last + QByteArray::number(velkor.runs()) + ' ');
    };
    // A failure message is cut at about 1 KB: leave out the sleepers.
    const auto traceEnd = [&] {
        QByteArray end;
        for (const QByteArray& line : velkor.trace.right(8000).split('\n'))
            if (!line.startsWith("page 1: sleep"))
                end += line + '\n';
        return end.right(600);
    };
    // A rebuild still due may follow a state that looks settled: settled
    // once no scan has started for half a second either (the check is made
    // twice in a row).
    int runsSeen = -1;
    QElapsedTimer sinceLastRun;
    const auto settledAndQuiet = [&] {
        if (velkor.runs() != runsSeen) {
            runsSeen = velkor.runs();
            sinceLastRun.start();
            return false;
        }
        return sinceLastRun.elapsed() >= 500 && settled();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(settledAndQuiet(), (QByteArray::number(velkor.runs()) + " scans, trace ends:\n"
                                                  + traceEnd()).constData(),
                               TestMachine::deadline(finishMs));
    const int scans = velkor.runs() - before;
    qInfo("%d scans for 1000 raise()/hide() pairs", scans);
    QVERIFY2(scans <= 100, qPrintable(QString::number(scans)));
}

// Each show still rebuilds: the GUI thread never waits on stdout. 40 rounds
// print about 50 KB of trace, twelve times the unread pipe.
void rebuildsOnEveryShow(RunningVelkor& velkor)
{
    for (int round = 2; round <= 40; ++round) {
        velkor.send("hide()");
        velkor.send("raise()");
        QTRY_COMPARE_WITH_TIMEOUT(velkor.runs(), round, 10000);
    }
}

// The signal again every millisecond from the first on, until Velkor has
// ended: that ends it as cleanly as the first one alone.
Drive endsCleanlyWhileSignalled(int number)
{
    return [number](RunningVelkor& velkor) {
        QTRY_VERIFY(velkor.traced().contains("lists end\n"));
        QElapsedTimer since;
        since.start();
        pollfd exited = {velkor.pidfd, POLLIN, 0};
        while (velkor.signal(number) && poll(&exited, 1, 1) == 0 && since.elapsed() < 20000) {
        }
        QVERIFY(velkor.process.waitForFinished(20000));
        QCOMPARE(velkor.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velkor.process.exitCode(), 0);
        QVERIFY2(velkor.traced().endsWith("window hidden\n"), velkor.trace.constData());
    };
}

// Each signal nobody sends Velkor on purpose, then a hide and a raise: it is
// still there and rebuilds its lists.
void survivesStraySignals(RunningVelkor& velkor)
{
    const std::pair<int, const char*> strays[] = {{SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
        {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGPOLL, "SIGPOLL"}};
    for (const auto& [number, name] : strays) {
        const int before = velkor.runs();
        QVERIFY(velkor.signal(number));
        velkor.send("hide()");
        velkor.send("raise()");
        QTRY_VERIFY_WITH_TIMEOUT(velkor.runs() > before || velkor.ended(), 10000);
        QVERIFY2(!velkor.ended(), qPrintable(QStringLiteral("%1 ended Velkor").arg(QLatin1String(name))));
    }
}

} // namespace

// Velkor itself, on a phone whose kernel log is a FIFO, with the window trace
// on and a fake ps that counts its runs and names each run's scan ("run<n>",
// then 40 sleepers).
void tst_Faults::residentVelkor_data()
{
    QTest::addColumn<Stdout>("out"); // where its stdout goes
    QTest::addColumn<Drive>("drive");

    QTest::newRow("SIGHUP ends it cleanly") << Stdout::Read << Drive(endsCleanlyOnSighup);
    QTest::newRow("SIGPIPE does not end it") << Stdout::Read << Drive([](RunningVelkor& velkor) {
        QCOMPARE(::kill(velkor.pid, SIGPIPE), 0);
        rebuildsOnEveryShow(velkor);
    });
    QTest::newRow("stdout a closed pipe") << Stdout::ClosedPipe << Drive(rebuildsOnEveryShow);
    QTest::newRow("stdout a pipe nobody reads") << Stdout::UnreadPipe << Drive(rebuildsOnEveryShow);
    QTest::newRow("1000 raise()/hide() pairs") << Stdout::Read << Drive(settlesAfterFlood);
    QTest::newRow("SIGHUP again while it ends") << Stdout::Read << endsCleanlyWhileSignalled(SIGHUP);
    QTest::newRow("SIGTERM again while it ends") << Stdout::Read << endsCleanlyWhileSignalled(SIGTERM);
    QTest::newRow("stray signals cost nothing") << Stdout::Read << Drive(survivesStraySignals);
}

void tst_Faults::residentVelkor()
{
    QFETCH(Stdout, out);
    QFETCH(Drive, drive);

    const QString log = kmsgPath();
    makeFifo(log);
    RunningVelkor velkor;
    velkor.runsFile = scratch->filePath(QStringLiteral("ps-runs"));
    env.insert(QStringLiteral("VELKOR_PS_RUNS"), velkor.runsFile);
    setPs("n=$(( $(cat \"$VELKOR_PS_RUNS\" 2>/dev/null | wc -l) + 1 ))\n"
          "echo run >> \"$VELKOR_PS_RUNS\"\n"
          "printf '%s' '" + psHeader + "'\n"
          "printf 'ezx 4242 1 0 05:00 ? 00:00:00 /bin/run%s\\n' \"$n\"\n"
          "i=5000; while [ $i -lt 5040 ]; do\n"
          "  printf 'ezx %s 1 0 05:00 ? 00:00:00 /bin/sleep 1000\\n' $i; i=$((i + 1)); done\n");
    env.insert(QStringLiteral("VELKOR_TRACE_WINDOW"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    velkor.process.setProcessEnvironment(env);
    // Read: a file, which takes every line however slowly this test gets to
    // reading it, so that a loaded machine cannot make the trace lose lines.
    velkor.traceFile = scratch->filePath(QStringLiteral("trace"));
    const QByteArray traceFile = QFile::encodeName(velkor.traceFile);
    velkor.process.setChildProcessModifier([out, traceFile] {
        if (out == Stdout::Read) {
            const int fd = ::open(traceFile.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
            if (fd < 0)
                _exit(120);
            dup2(fd, STDOUT_FILENO);
            close(fd);
            return;
        }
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
    velkor.process.start(QStringLiteral(VELKOR_EXECUTABLE), QStringList());
    QVERIFY(velkor.process.waitForStarted());
    velkor.pid = pid_t(velkor.process.processId());
    QVERIFY(velkor.pid > 0); // 0 would signal our own process group
    velkor.pidfd = int(syscall(SYS_pidfd_open, velkor.pid, 0));
    QVERIFY(velkor.pidfd >= 0);
    velkor.channel = ZApplication::applicationChannel(velkor.pid);
    QTRY_VERIFY_WITH_TIMEOUT(QCopChannel::isRegistered(velkor.channel), 20000);
    const int writer = openWriter(log);
    QVERIFY(writer >= 0);

    // The chord shows the window and rebuilds its lists in every case.
    QCOMPARE(::write(writer, chordLines.constData(), size_t(chordLines.size())), ssize_t(chordLines.size()));
    QTRY_COMPARE_WITH_TIMEOUT(velkor.runs(), 1, 20000);
    drive(velkor);
    ::close(writer);
    if (QTest::currentTestFailed())
        return;
    if (velkor.process.state() != QProcess::NotRunning) {
        QCOMPARE(::kill(velkor.pid, SIGTERM), 0);
        QVERIFY(velkor.process.waitForFinished(20000));
        QCOMPARE(velkor.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velkor.process.exitCode(), 0);
    }
}

// --- The kernel log not a file, the display gone ---------------------------

namespace {

// A chord into the FIFO, whose writer stays until the watcher has read it.
void writeChordUntilRead(const QString& log)
{
    const int writer = openWriter(log);
    QVERIFY(writer >= 0);
    QCOMPARE(::write(writer, chord.constData(), size_t(chord.size())), ssize_t(chord.size()));
    int unread = -1;
    QTRY_VERIFY_WITH_TIMEOUT(::ioctl(writer, FIONREAD, &unread) == 0 && unread == 0, 20000);
    ::close(writer);
}

} // namespace

void tst_Faults::logNotAFile_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("mounted"); // over the FIFO, in a mount namespace of the probe's; else a symlink

    QTest::newRow("kernel log a symlink to /dev/zero, then a FIFO again") << QStringLiteral("/dev/zero") << false;
    QTest::newRow("/dev/urandom mounted over the kernel log, then taken off")
        << QStringLiteral("/dev/urandom") << true;
}

// A device in the log's place is left unread, so the watcher neither spins
// nor wakes; once the path names the FIFO again, a chord gets through.
void tst_Faults::logNotAFile()
{
    QFETCH(QString, device);
    QFETCH(bool, mounted);

    const QString log = kmsgPath();
    bool asUser = false;
    if (mounted) {
        // A user who is not root gets the mount namespace inside a user
        // namespace of its own.
        QStringList unshare{QStringLiteral("--mount")};
        const auto allowed = [](const QStringList& flags) {
            QProcess tried;
            tried.setStandardErrorFile(QProcess::nullDevice());
            tried.start(QStringLiteral("unshare"), flags + QStringList{QStringLiteral("true")});
            return tried.waitForFinished() && tried.exitStatus() == QProcess::NormalExit && tried.exitCode() == 0;
        };
        asUser = !allowed(unshare);
        if (asUser)
            unshare = QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount")};
        if (!allowed(unshare))
            QSKIP("this machine allows no mount namespace, not even in a user namespace");
        makeFifo(log);
        probeLauncher = QStringList{QStringLiteral("unshare")} + unshare
            + QStringList{QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("--"),
                          QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("mount --bind \"$0\" \"$1\" && shift && exec \"$@\""), device, log};
    } else {
        logMissing(log);
        QVERIFY(QFile::link(device, log));
    }
    if (QTest::currentTestFailed())
        return;
    QProcess probe;
    start(probe, {QStringLiteral("watch"), QStringLiteral("watcher-wakeups=1000"), QStringLiteral("idle=500"),
                  QStringLiteral("pause"), QStringLiteral("unwatch")});
    QVERIFY(!waitForLine(probe, "paused").isEmpty());
    if (mounted) {
        QProcess enter;
        const QStringList user = asUser ? QStringList{QStringLiteral("--user"), QStringLiteral("--preserve-credentials")}
                                        : QStringList();
        enter.start(QStringLiteral("nsenter"),
                    QStringList{QStringLiteral("--target"), QString::number(probe.processId())} + user
                        + QStringList{QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("umount"), log});
        QVERIFY(enter.waitForFinished());
        const QByteArray why = enter.readAllStandardError();
        // The kernel lets only a single-threaded process enter another mount
        // namespace, and an emulated nsenter has the emulator's threads too.
        if (enter.exitCode() != 0 && !TestMachine::emulator().isEmpty() && why.contains("Invalid argument")) {
            probe.kill();
            probe.waitForFinished();
            QSKIP(qPrintable(TestMachine::emulator() + ": nsenter --mount fails with EINVAL (setns refuses a "
                                                       "process with threads, and the emulator has its own)"));
        }
        QVERIFY2(enter.exitStatus() == QProcess::NormalExit && enter.exitCode() == 0, why.constData());
    } else {
        QVERIFY(QFile::remove(log));
        makeFifo(log);
    }
    writeChordUntilRead(log);
    probe.write("\n");
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    QVERIFY2(output.contains("watcher-wakeups 0\n"), output.constData());
    QVERIFY2(idleCpu(output) < maxIdleCpuPercent, output.constData());
    QVERIFY2(output.contains("chords 1\n"), output.constData());
}

// Qt's X11 plugin ends the process when its display goes away, and cannot
// move it to another one: Velkor, hidden, says so in one line of its own and
// ends with status 1.
void tst_Faults::displayGone()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("no Xvfb on this machine");
    QProcess display;
    display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(display.waitForStarted());
    QVERIFY(display.waitForReadyRead(20000));
    const QByteArray number = display.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), number.constData());
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    makeFifo(kmsgPath());

    QProcess velkor;
    velkor.setProcessEnvironment(env);
    velkor.start(QStringLiteral(VELKOR_EXECUTABLE), QStringList());
    QVERIFY(velkor.waitForStarted());
    const QByteArray channel = ZApplication::applicationChannel(velkor.processId());
    QTRY_VERIFY_WITH_TIMEOUT(QCopChannel::isRegistered(channel) || velkor.state() != QProcess::Running, 20000);
    QVERIFY2(velkor.state() == QProcess::Running, velkor.readAllStandardError().constData());

    display.terminate();
    QVERIFY(display.waitForFinished(20000));
    QVERIFY(velkor.waitForFinished(20000));
    const QByteArray err = velkor.readAllStandardError();
    QVERIFY2(velkor.exitStatus() == QProcess::NormalExit && velkor.exitCode() == 1, err.constData());
    QList<QByteArray> said;
    for (const QByteArray& line : err.split('\n'))
        if (line.contains("display") || line.contains("X11"))
            said << line;
    QVERIFY2(said.size() == 1 && said.constFirst().contains("the X display has gone away; exiting with status 1"),
             err.constData());
}

// --- A bus that stalls after its handshake; Qt's own bus use on X ----------

void tst_Faults::stallingBus_data()
{
    QTest::addColumn<bool>("busFirst"); // a real bus until the probe runs, then the peer in its place

    QTest::newRow("Hello-only peer at the bus's address") << false;
    QTest::newRow("Hello-only peer in the bus's place") << true;
}

// A peer that answers the handshake and then nothing: the GUI thread keeps
// answering, asked as a scan asks, and is not held in bus calls.
void tst_Faults::stallingBus()
{
    QFETCH(bool, busFirst);

    TestBus bus(scratch->filePath(QStringLiteral("bus")));
    HostilePeer peer(HostilePeer::HelloOnly);
    if (busFirst)
        QVERIFY(bus.start(bus.daemon));
    else
        QVERIFY(peer.listen(scratch->filePath(QStringLiteral("bus"))));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    QProcess probe;
    start(probe, {QStringLiteral("pause"), QStringLiteral("stalls=3000")});
    QVERIFY(!waitForLine(probe, "paused").isEmpty());
    if (busFirst) {
        bus.daemon.kill();
        QVERIFY(bus.daemon.waitForFinished());
        QVERIFY(peer.listen(scratch->filePath(QStringLiteral("bus"))));
    }
    probe.write("\n");
    const QByteArray output = finish(probe);
    QVERIFY2(output.contains("\ndone\n"), output.constData());
    QVERIFY2(peer.connections() > 0, "Velkor never tried the peer");
    const qsizetype at = output.indexOf("stalled ");
    QVERIFY2(at >= 0, output.constData());
    const int stalled = output.mid(at + 8).split('\n').constFirst().toInt();
    qInfo("GUI thread held %d ms of 3000", stalled);
    QVERIFY2(stalled < 1000, qPrintable(QString::number(stalled)));
}

namespace {

// What owns the accessibility bus's name, or names an accessibility bus,
// for busOnX().
enum class Accessibility { None, SilentOwner, OwnerLater, OwnerNamingSilentBus, RootPropertySilentBus, EnvironmentSilentBus };

// An owner of org.a11y.Bus on the driver's connection: it takes every call
// and answers none, or names `address` as the accessibility bus (and says
// accessibility is on).
class AccessibilityOwner : public QDBusVirtualObject
{
public:
    explicit AccessibilityOwner(const QString& address) : address(address) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (address.isEmpty())
            return true;
        if (message.member() == QLatin1String("GetAddress"))
            connection.send(message.createReply(address));
        else
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
        return true;
    }
    QString introspect(const QString&) const override { return QString(); }

private:
    const QString address;
};

// The root window's AT_SPI_BUS property of DISPLAY set to `address`.
bool setRootProperty(const QByteArray& display, const QByteArray& address)
{
    int screen = 0;
    xcb_connection_t* x = xcb_connect(display.constData(), &screen);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(x);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&it);
    const char name[] = "AT_SPI_BUS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, sizeof name - 1, name), nullptr);
    if (atom) {
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, it.data->root, atom->atom, XCB_ATOM_STRING, 8,
                            uint32_t(address.size()), address.constData());
        free(atom);
        // A round trip: the property is set once the server has answered.
        free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    }
    xcb_disconnect(x);
    return atom != nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Accessibility)

void tst_Faults::busOnX_data()
{
    QTest::addColumn<int>("peer");                // a HostilePeer::Kind at the bus's address; -1: a real bus
    QTest::addColumn<Accessibility>("accessibility");

    QTest::newRow("silent peer at the bus's address, on X") << int(HostilePeer::Silent) << Accessibility::None;
    QTest::newRow("AUTH-only peer at the bus's address, on X") << int(HostilePeer::AuthOnly) << Accessibility::None;
    QTest::newRow("Hello-only peer at the bus's address, on X") << int(HostilePeer::HelloOnly) << Accessibility::None;
    QTest::newRow("garbage at the bus's address, on X") << int(HostilePeer::Garbage) << Accessibility::None;
    QTest::newRow("slow peer at the bus's address, on X") << int(HostilePeer::Slow) << Accessibility::None;
    QTest::newRow("org.a11y.Bus owned by a peer that never answers, on X") << -1 << Accessibility::SilentOwner;
    QTest::newRow("org.a11y.Bus taken while Velkor runs, on X") << -1 << Accessibility::OwnerLater;
    QTest::newRow("org.a11y.Bus naming a silent socket, on X") << -1 << Accessibility::OwnerNamingSilentBus;
    QTest::newRow("AT_SPI_BUS on the root window naming a silent socket, on X")
        << -1 << Accessibility::RootPropertySilentBus;
    QTest::newRow("AT_SPI_BUS_ADDRESS naming a silent socket, on X") << -1 << Accessibility::EnvironmentSilentBus;
}

// Velkor on an X display, as the demo and the phone run it: whatever sits
// at the bus's address or claims to be the accessibility bus, a chord shows
// the lists within a few seconds, the channel answers where there is a bus,
// and SIGTERM ends it cleanly.
void tst_Faults::busOnX()
{
    QFETCH(int, peer);
    QFETCH(Accessibility, accessibility);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("no Xvfb on this machine");
    // Kept as it is when its last client leaves, as a desktop's display is:
    // the root window's properties stay.
    QProcess display;
    display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QVERIFY(display.waitForStarted());
    QVERIFY(display.waitForReadyRead(20000));
    const QByteArray number = display.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), number.constData());
    const auto endDisplay = qScopeGuard([&] {
        display.terminate();
        display.waitForFinished();
    });
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VELKOR_TRACE_WINDOW"), QStringLiteral("1"));

    TestBus bus(scratch->filePath(QStringLiteral("bus")));
    std::unique_ptr<HostilePeer> hostile;
    if (peer >= 0) {
        hostile = std::make_unique<HostilePeer>(HostilePeer::Kind(peer), 900);
        QVERIFY(hostile->listen(scratch->filePath(QStringLiteral("bus"))));
    } else {
        QVERIFY(bus.start(bus.daemon));
        QVERIFY(bus.connect());
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    HostilePeer silent(HostilePeer::Silent);
    const QString silentAddress = QStringLiteral("unix:path=") + scratch->filePath(QStringLiteral("silent"));
    QVERIFY(silent.listen(scratch->filePath(QStringLiteral("silent"))));
    AccessibilityOwner owner(accessibility == Accessibility::OwnerNamingSilentBus ? silentAddress : QString());
    const auto takeName = [&] {
        QVERIFY(bus.connection.registerVirtualObject(QStringLiteral("/"), &owner, QDBusConnection::SubPath));
        QVERIFY(bus.connection.registerService(QStringLiteral("org.a11y.Bus")));
    };
    if (accessibility == Accessibility::SilentOwner || accessibility == Accessibility::OwnerNamingSilentBus)
        takeName();
    if (accessibility == Accessibility::RootPropertySilentBus)
        QVERIFY(setRootProperty(':' + number, silentAddress.toLatin1()));
    if (accessibility == Accessibility::EnvironmentSilentBus)
        env.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), silentAddress);
    if (QTest::currentTestFailed())
        return;
    makeFifo(kmsgPath());

    QProcess velkor;
    velkor.setProcessEnvironment(env);
    const QString trace = scratch->filePath(QStringLiteral("trace"));
    velkor.setStandardOutputFile(trace);
    velkor.start(QStringLiteral(VELKOR_EXECUTABLE), QStringList());
    QVERIFY(velkor.waitForStarted());
    QVERIFY(velkor.processId() > 0); // 0 would signal our own process group
    const auto traced = [&] {
        QFile file(trace);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const int writer = openWriter(kmsgPath());
    QVERIFY(writer >= 0);
    const auto closeWriter = qScopeGuard([writer] { ::close(writer); });
    const auto chordShowsLists = [&](int shows) {
        QCOMPARE(::write(writer, chordLines.constData(), size_t(chordLines.size())), ssize_t(chordLines.size()));
        QTRY_VERIFY2_WITH_TIMEOUT(traced().count("lists end\n") >= shows, traced().right(300).constData(), 10000);
    };
    const QByteArray channel = ZApplication::applicationChannel(velkor.processId());
    const auto channelAnswers = [&](const char* msg, const char* traceLine, int times) {
        if (peer >= 0)
            return;
        QVERIFY(bus.connection.send(TestBus::message(channel, msg, QByteArray(4, '\0'))));
        QTRY_VERIFY_WITH_TIMEOUT(traced().count(traceLine) >= times, 10000);
    };
    chordShowsLists(1);
    channelAnswers("hide()", "window hidden\n", 1);
    if (accessibility == Accessibility::OwnerLater) {
        takeName();
        chordShowsLists(2);
        channelAnswers("hide()", "window hidden\n", 2);
    }
    if (QTest::currentTestFailed()) {
        velkor.kill();
        velkor.waitForFinished();
        return;
    }
    QCOMPARE(::kill(pid_t(velkor.processId()), SIGTERM), 0);
    const bool ended = velkor.waitForFinished(10000);
    if (!ended) {
        velkor.kill();
        velkor.waitForFinished();
    }
    QVERIFY2(ended, "SIGTERM did not end Velkor");
    QCOMPARE(velkor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velkor.exitCode(), 0);
}

void tst_Faults::stalledHandshake_data()
{
    QTest::addColumn<bool>("terminate"); // SIGTERM while it stalls; else a bus at the address again

    QTest::newRow("peer stalls the bus library's handshake, SIGTERM") << true;
    QTest::newRow("peer stalls the bus library's handshake, then the bus back") << false;
}

// A peer that passes Velkor's own check of the bus and then never answers
// the bus library's handshake, which the library waits for without a limit:
// Velkor still ends at once on SIGTERM, and connects once a bus is back.
void tst_Faults::stalledHandshake()
{
    QFETCH(bool, terminate);

    TestBus bus(scratch->filePath(QStringLiteral("bus")));
    HostilePeer peer(HostilePeer::FirstOnly);
    QVERIFY(peer.listen(scratch->filePath(QStringLiteral("bus"))));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    makeFifo(kmsgPath());
    QProcess velkor;
    velkor.setProcessEnvironment(env);
    velkor.start(QStringLiteral(VELKOR_EXECUTABLE), QStringList());
    QVERIFY(velkor.waitForStarted());
    QVERIFY(velkor.processId() > 0); // 0 would signal our own process group
    const auto ending = qScopeGuard([&] {
        if (velkor.state() != QProcess::NotRunning) {
            velkor.kill();
            velkor.waitForFinished();
        }
    });
    // Its check, then the bus library's connection, which stalls.
    QTRY_VERIFY_WITH_TIMEOUT(peer.connections() >= 2, 20000);
    if (terminate) {
        QCOMPARE(::kill(pid_t(velkor.processId()), SIGTERM), 0);
        QVERIFY2(velkor.waitForFinished(10000), "SIGTERM did not end Velkor");
        QCOMPARE(velkor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velkor.exitCode(), 0);
        return;
    }
    // The peer keeps its connections; a bus takes over the address.
    QVERIFY(QFile::remove(scratch->filePath(QStringLiteral("bus"))));
    QVERIFY(bus.start(bus.daemon));
    QVERIFY(bus.connect());
    const QString service = QCopChannel::busName(ZApplication::applicationChannel(velkor.processId()));
    QTRY_VERIFY_WITH_TIMEOUT(bus.connection.interface()->isServiceRegistered(service), 10000);
}

// Velkor started in the background of a terminal set to stop background
// writers ("stty tostop"), as a shell with job control starts "velkor &": it
// keeps answering chords and SIGTERM, its lines dropped. The terminal's
// session is led by a process of the test's, which waits for Velkor and
// says how it went in its exit status.
void tst_Faults::backgroundOnStoppingTerminal()
{
    makeFifo(kmsgPath());
    const QString runs = scratch->filePath(QStringLiteral("ps-runs"));
    env.insert(QStringLiteral("VELKOR_PS_RUNS"), runs);
    setPs("echo run >> \"$VELKOR_PS_RUNS\"\n" + psListingCaller("/usr/SYSqtapp/calendar/calendar -cal"));
    env.insert(QStringLiteral("VELKOR_TRACE_WINDOW"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto scans = [&runs] {
        QFile file(runs);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };

    // Everything the forked processes use is made before the fork.
    QByteArray program = VELKOR_EXECUTABLE;
    char* argv[] = {program.data(), nullptr};
    QList<QByteArray> variables;
    for (const QString& variable : env.toStringList())
        variables << variable.toLocal8Bit();
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0);
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    const QByteArray terminal = ptsname(master);
    int report[2];
    QCOMPARE(pipe2(report, O_CLOEXEC), 0);

    // The leader's exit status: 0 Velkor ended with status 0, 1 it ended
    // otherwise, 2 set-up failed, 3 Velkor was stopped (and is then killed).
    const pid_t leader = fork();
    QVERIFY(leader >= 0);
    if (leader == 0) {
        if (setsid() < 0)
            _exit(2);
        const int slave = ::open(terminal.constData(), O_RDWR);
        termios settings = {};
        if (slave < 0 || tcgetattr(slave, &settings) != 0)
            _exit(2);
        settings.c_lflag |= TOSTOP;
        if (tcsetattr(slave, TCSANOW, &settings) != 0)
            _exit(2);
        const pid_t velkor = fork();
        if (velkor == 0) {
            setpgid(0, 0);
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                dup2(slave, fd);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        if (velkor < 0)
            _exit(2);
        setpgid(velkor, velkor);
        if (::write(report[1], &velkor, sizeof velkor) != ssize_t(sizeof velkor))
            _exit(2);
        int status = 0;
        waitpid(velkor, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            ::kill(velkor, SIGKILL);
            waitpid(velkor, &status, 0);
            _exit(3);
        }
        _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
    }
    ::close(report[1]);
    pid_t velkor = 0;
    const bool reported = ::read(report[0], &velkor, sizeof velkor) == ssize_t(sizeof velkor);
    ::close(report[0]);
    int status = -1;
    int pidfd = -1; // Velkor, once it is known
    const auto leaderEnded = [&] { return status >= 0 || waitpid(leader, &status, WNOHANG) == leader; };
    // A test that fails on the way leaves neither Velkor nor its leader.
    const auto endAll = qScopeGuard([&] {
        if (pidfd >= 0) {
            syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            ::close(pidfd);
        }
        if (!leaderEnded()) {
            ::kill(leader, SIGKILL);
            waitpid(leader, &status, 0);
        }
        ::close(master);
    });
    QVERIFY(reported && velkor > 0); // 0 would signal our own process group
    pidfd = int(syscall(SYS_pidfd_open, velkor, 0));
    QVERIFY(pidfd >= 0);
    const auto stoppedOrGone = [&] { return leaderEnded() ? (WIFEXITED(status) ? WEXITSTATUS(status) : 9) : -1; };

    const QByteArray channel = ZApplication::applicationChannel(velkor);
    QTRY_VERIFY_WITH_TIMEOUT(QCopChannel::isRegistered(channel) || leaderEnded(), 20000);
    QCOMPARE(stoppedOrGone(), -1);
    const int writer = openWriter(kmsgPath());
    QVERIFY(writer >= 0);
    QCOMPARE(::write(writer, chordLines.constData(), size_t(chordLines.size())), ssize_t(chordLines.size()));
    ::close(writer);
    QTRY_VERIFY_WITH_TIMEOUT(scans() >= 1 || leaderEnded(), 20000);
    QCOMPARE(stoppedOrGone(), -1);
    // Its ending prints too: a Velkor stopped by any of its lines never ends.
    QCOMPARE(syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0), 0L);
    QTRY_VERIFY_WITH_TIMEOUT(leaderEnded(), 20000);
    QCOMPARE(stoppedOrGone(), 0);
    char said[4096];
    fcntl(master, F_SETFL, O_NONBLOCK);
    const ssize_t got = ::read(master, said, sizeof said);
    QVERIFY2(got <= 0, QByteArray(said, int(qMax<ssize_t>(got, 0))).constData());
}

// A second Velkor on the same phone and bus says so and ends, the first
// keeps its chords; one on another phone runs beside them; once the first
// has been killed, the next one starts as if none had run before.
void tst_Faults::oneVelkorPerPhone()
{
    makeFifo(kmsgPath());
    const QString runs = scratch->filePath(QStringLiteral("ps-runs"));
    env.insert(QStringLiteral("VELKOR_PS_RUNS"), runs);
    setPs("echo run >> \"$VELKOR_PS_RUNS\"\n" + psListingCaller("/usr/SYSqtapp/calendar/calendar -cal"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto scans = [&runs] {
        QFile file(runs);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };
    const auto startVelkor = [this](QProcess& velkor, const QProcessEnvironment& environment) {
        velkor.setProcessEnvironment(environment);
        velkor.start(QStringLiteral(VELKOR_EXECUTABLE), QStringList());
        QVERIFY(velkor.waitForStarted());
        QVERIFY(velkor.processId() > 0); // 0 would signal our own process group
    };
    const auto endsCleanly = [](QProcess& velkor) {
        velkor.terminate();
        QVERIFY(velkor.waitForFinished(20000));
        QCOMPARE(velkor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velkor.exitCode(), 0);
    };

    QProcess first;
    startVelkor(first, env);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(QCopChannel::isRegistered(ZApplication::applicationChannel(first.processId())), 20000);

    QProcess second;
    startVelkor(second, env);
    if (QTest::currentTestFailed())
        return;
    const bool ended = second.waitForFinished(20000);
    if (!ended) {
        second.kill();
        second.waitForFinished();
    }
    QVERIFY2(ended, "a second Velkor on the same phone kept running");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 3);
    const QByteArray said = second.readAllStandardError();
    QCOMPARE(said, "velkor: Velkor already runs on this phone as process " + QByteArray::number(first.processId())
                       + "; this one exits with status 3\n");
    QCOMPARE(second.readAllStandardOutput(), QByteArray());

    // Every chord still reaches the first.
    const int writer = openWriter(kmsgPath());
    QVERIFY(writer >= 0);
    QCOMPARE(::write(writer, chordLines.constData(), size_t(chordLines.size())), ssize_t(chordLines.size()));
    ::close(writer);
    QTRY_COMPARE_WITH_TIMEOUT(scans(), 1, 20000);
    QCOMPARE(first.state(), QProcess::Running);

    QTemporaryDir otherRoot;
    QProcessEnvironment otherPhone = env;
    otherPhone.insert(QStringLiteral("EZX_ROOT"), otherRoot.path());
    QProcess beside;
    startVelkor(beside, otherPhone);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(QCopChannel::isRegistered(ZApplication::applicationChannel(beside.processId()))
                                 || beside.state() != QProcess::Running, 20000);
    QCOMPARE(beside.state(), QProcess::Running);
    endsCleanly(beside);

    // Killed, it leaves its lock file behind, and no lock.
    first.kill();
    QVERIFY(first.waitForFinished(20000));
    QProcess next;
    startVelkor(next, env);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(QCopChannel::isRegistered(ZApplication::applicationChannel(next.processId()))
                                 || next.state() != QProcess::Running, 20000);
    QVERIFY2(next.state() == QProcess::Running, next.readAllStandardError().constData());
    endsCleanly(next);
}

QTEST_GUILESS_MAIN(tst_Faults)
#include "tst_Faults.moc"
