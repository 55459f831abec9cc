// PxApplication's control operations across real processes: the records come
// from a real "ps -A -f" of children started under phone command lines, and
// the children are the simulator's sample application, which logs every
// message it receives and every change of its window on stdout.
//
// Run by ctest in a pid namespace of its own where the machine allows one
// ($VELKOR_PID_NAMESPACE=1): the cases that hand a freed pid to a new process
// run only there.

#include "StdoutCapture.h"
#include "TestPhone.h"

#include <PxApplication.h>
#include <PxApplicationList.h>
#include <QCopChannel.h>
#include <QCopOwner.h>
#include <ZApplication.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const sampleApp = VELKOR_BINARY_DIR "/sim/velkor-sample-app";

QString channelOf(int pid)
{
    return QString::fromLatin1(ZApplication::applicationChannel(pid));
}

// A child process under a chosen argv[0], with its stdout kept as lines.
class Child
{
public:
    // bash's "exec -a" sets argv[0]; the pid stays the one QProcess started.
    Child(const QString& argv0, const QString& program, const QStringList& args, bool hidden = false)
    {
        if (hidden) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELKOR_SAMPLE_HIDDEN"), QStringLiteral("1"));
            process.setProcessEnvironment(env);
        }
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine())
                out << QString::fromLocal8Bit(process.readLine()).chopped(1);
        });
        process.start(QStringLiteral("bash"),
                      QStringList{QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" \"$@\""), argv0, program}
                          + args);
    }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    int pid() const { return int(process.processId()); }
    bool waitReady()
    {
        return QTest::qWaitFor([this] {
            return has(QStringLiteral("ready %1 %2").arg(pid()).arg(channelOf(pid())));
        }, 10000);
    }
    bool has(const QString& line, int from = 0) const { return out.indexOf(line, from) >= 0; }
    int indexOf(const QString& line, int from = 0) const { return out.indexOf(line, from); }
    QStringList received() const { return out.filter(QRegularExpression(QStringLiteral("^received "))); }
    bool running() const { return process.state() == QProcess::Running; }

    QProcess process;
    QStringList out;
};

std::unique_ptr<Child> sample(const QString& argv0, const QStringList& args = {}, bool hidden = false)
{
    return std::make_unique<Child>(argv0, QString::fromLocal8Bit(sampleApp), args, hidden);
}

// Standard output a pipe whose every write holds the writing thread (this
// one) for a while, right after the data is in: a signal on input at the
// read end, taken by this thread, whose handler sleeps. What this thread does
// next comes at least that long after the line.
class StallingStdout
{
public:
    static constexpr long stallMs = 300;

    StallingStdout()
    {
        std::fflush(stdout);
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            qFatal("pipe2 failed");
        struct sigaction action = {};
        action.sa_handler = stall;
        sigaction(SIGIO, &action, &before);
        const f_owner_ex self = {F_OWNER_TID, gettid()};
        fcntl(fds[0], F_SETOWN_EX, &self);
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_ASYNC);
        saved = dup(1);
        dup2(fds[1], 1);
    }
    ~StallingStdout()
    {
        dup2(saved, 1);
        close(saved);
        close(fds[1]);
        close(fds[0]);
        sigaction(SIGIO, &before, nullptr);
    }
    QByteArray read() const
    {
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        return QByteArray(buffer, int(qMax<ssize_t>(0, n)));
    }
    // When the last stall ended, in seconds of the real-time clock; 0 if none.
    static double stallEnded() { return ended.tv_sec + ended.tv_nsec / 1e9; }

private:
    static void stall(int)
    {
        const timespec pause = {0, stallMs * 1000000};
        nanosleep(&pause, nullptr);
        clock_gettime(CLOCK_REALTIME, &ended);
    }

    static inline timespec ended = {0, 0};
    int fds[2] = {-1, -1};
    int saved = -1;
    struct sigaction before = {};
};

// The bus's own account of the QCop messages sent from now on, each with the
// time the monitor saw it.
class BusMonitor
{
public:
    BusMonitor()
    {
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("type='method_call',interface='velkor.QCop'")});
    }
    ~BusMonitor()
    {
        monitor.kill();
        monitor.waitForFinished();
    }
    // Waits until the monitor reports a message sent now.
    bool ready()
    {
        return QTest::qWaitFor([this] {
            QCopChannel::send("velkor/monitor", "ready()");
            return timeOf(QCopChannel::objectPath("velkor/monitor")) > 0;
        }, 10000);
    }
    // The time of the first message on that object path; 0 if none yet.
    double timeOf(const QString& path)
    {
        seen += monitor.readAllStandardOutput();
        const QRegularExpression call(QStringLiteral("^method call time=([0-9.]+) .* path=%1;")
                                          .arg(QRegularExpression::escape(path)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = call.match(QString::fromLatin1(seen));
        return match.hasMatch() ? match.captured(1).toDouble() : 0;
    }

private:
    QProcess monitor;
    QByteArray seen;
};

// What raise(), hide() and kill() (then forseKill() too, if forse) on the
// record print; they must print nothing.
QByteArray printedByActions(PxApplication* record, bool forse)
{
    StdoutCapture out;
    record->raise();
    record->hide();
    record->kill();
    if (forse)
        record->forseKill();
    return out.stop();
}

std::unique_ptr<Child> sleeper(const QString& argv0 = QStringLiteral("sleep"))
{
    return std::make_unique<Child>(argv0, QStringLiteral("sleep"), QStringList{QStringLiteral("1000")});
}

PxApplication* findRecord(int pid, bool inWidgetList)
{
    auto* list = PxApplicationList::getInstance();
    list->refresh();
    const auto records = inWidgetList ? list->getWidgetList() : list->getTaskList();
    for (PxApplication* r : records)
        if (r->getPid() == pid)
            return r;
    return nullptr;
}

} // namespace

class tst_PxApplicationControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void raise_data();
    void raise();
    void raisePrintsBeforeSending();
    void killQuitsTheApplication();
    void forseKill_data();
    void forseKill();
    void noChannelSendsNothing_data();
    void noChannelSendsNothing();
    void processGoneSinceScan();
    void pidTakenOver_data();
    void pidTakenOver();
    void channelHeldByAnotherProcess();
    void channelOfATaskHeldByAnother();
    void neverSignalsNonPositivePid();

private:
    std::unique_ptr<TestPhone> phone;
};

void tst_PxApplicationControl::initTestCase()
{
    QVERIFY2(QFile::exists(QString::fromLocal8Bit(sampleApp)), sampleApp);
    phone = std::make_unique<TestPhone>();
    phone->writeFile(QStringLiteral("/mmc/mmca1/.system/java/CardRegistry"),
                     "[viewer]\nMpkgFile = viewer.mpkg\nDirectory = viewer\nExec = viewer\n"
                     "Args = -photo\nIcon = viewer.png\nName = Picture Viewer\n");
    phone->writeFile(QStringLiteral("/ezx_user/download/appwrite/am/InstalledDB"),
                     "[snake]\nJavaId = 2002\nDirectory = /ezxlocal/java/snake\nIcon = snake.png\nName = Snake\n");
    phone->writeFile(QStringLiteral("/usr/SYSqtapp/am/SysRegistry"),
                     "[calendar]\nDirectory = calendar\nExec = calendar\nArgs = ;-month\n"
                     "BigIcon = calendar.png\nName = Calendar\nAppID = {5b0e8a5c-4f0e-4c2a-9f3e-1d2c3b4a5f60}\n"
                     "[messages]\nDirectory = messaging\nExec = messaging\nBigIcon = messages.png\n"
                     "Name = Messages\nAppID = {220072C6-9008-468E-9968-11F3C50FA95E}\n");
}

void tst_PxApplicationControl::cleanupTestCase()
{
    PxApplicationList::clear();
    phone.reset();
    // Every child must be gone by now.
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(QCoreApplication::applicationPid())});
    QVERIFY(pgrep.waitForFinished());
    QCOMPARE(pgrep.readAllStandardOutput(), QByteArray());
}

void tst_PxApplicationControl::raise_data()
{
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");

    QTest::newRow("card native") << "/mmc/mmca1/.system/QTDownLoad/viewer/viewer" << QStringList{"-photo"}
                                 << int(PxApplication::TypeCardInstalled) << "raise()";
    QTest::newRow("phone Java") << "/usr/SYSjava/kvm" << QStringList{"-launch", "2002"}
                                << int(PxApplication::TypePhoneInstalled) << "raise()";
    QTest::newRow("system with icon") << "/usr/SYSqtapp/calendar/calendar" << QStringList{"-month"}
                                      << int(PxApplication::TypeSystemWithIcon) << "raise()";
    QTest::newRow("icon click") << "/usr/SYSqtapp/messaging/messaging" << QStringList()
                                << int(PxApplication::TypeIconClick) << "clickAppIcon()";
    QTest::newRow("not installed") << "/opt/elsewhere/tool" << QStringList{"--x"}
                                   << int(PxApplication::TypeCardInstalled) << "raise()";
}

// The child starts with its window hidden; raise() must show and activate
// it, hide() hide it again. Each message reaches the child with four zero
// bytes, and only raise() prints (the channel line).
void tst_PxApplicationControl::raise()
{
    QFETCH(QString, argv0);
    QFETCH(QStringList, args);
    QFETCH(int, type);
    QFETCH(QString, message);

    auto child = sample(argv0, args, true);
    QVERIFY(child->waitReady());
    PxApplication* record = findRecord(child->pid(), true);
    QVERIFY(record);
    QCOMPARE(record->getType(), type);
    QCOMPARE(QString::fromLatin1(record->getChannel()), channelOf(child->pid()));
    QVERIFY(!child->has(QStringLiteral("window shown")));

    StdoutCapture raiseOut;
    record->raise();
    QCOMPARE(raiseOut.stop(), channelOf(child->pid()).toLatin1() + '\n');
    QTRY_VERIFY(child->has(QStringLiteral("received %1 00000000").arg(message)));
    QTRY_VERIFY(child->has(QStringLiteral("window shown")));
    QTRY_VERIFY(child->has(QStringLiteral("window active")));

    StdoutCapture hideOut;
    record->hide();
    QCOMPARE(hideOut.stop(), QByteArray());
    QTRY_VERIFY(child->has(QStringLiteral("received hide() 00000000")));
    QTRY_VERIFY(child->has(QStringLiteral("window hidden")));
    QCOMPARE(child->received().size(), 2);
    QVERIFY(child->running());
}

// The channel line is out before the message goes: with this thread held
// for a while after the line, the bus sees the message only after that.
// Caught: the message sent first.
void tst_PxApplicationControl::raisePrintsBeforeSending()
{
    auto child = sample(QStringLiteral("/usr/SYSqtapp/calendar/calendar"), {QStringLiteral("-month")}, true);
    QVERIFY(child->waitReady());
    PxApplication* record = findRecord(child->pid(), true);
    QVERIFY(record);
    BusMonitor bus;
    QVERIFY(bus.ready());

    {
        StallingStdout out;
        record->raise();
        QCOMPARE(out.read(), channelOf(child->pid()).toLatin1() + '\n');
    }
    QVERIFY(StallingStdout::stallEnded() > 0);
    const QString path = QCopChannel::objectPath(record->getChannel());
    QTRY_VERIFY(bus.timeOf(path) > 0);
    QVERIFY2(bus.timeOf(path) >= StallingStdout::stallEnded(),
             qPrintable(QStringLiteral("sent %1 ms before the line's stall ended")
                            .arg((StallingStdout::stallEnded() - bus.timeOf(path)) * 1000, 0, 'f', 1)));
    QTRY_VERIFY(child->has(QStringLiteral("received raise() 00000000")));
}

void tst_PxApplicationControl::killQuitsTheApplication()
{
    auto child = sample(QStringLiteral("/mmc/mmca1/.system/QTDownLoad/viewer/viewer"), {QStringLiteral("-photo")});
    QVERIFY(child->waitReady());
    PxApplication* record = findRecord(child->pid(), true);
    QVERIFY(record);

    StdoutCapture out;
    record->kill();
    QCOMPARE(out.stop(), QByteArray());
    QTRY_COMPARE(child->process.state(), QProcess::NotRunning);
    QCOMPARE(child->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child->process.exitCode(), 0);
    QCOMPARE(child->received(), QStringList{QStringLiteral("received quichQuit() 00000000")});
}

void tst_PxApplicationControl::forseKill_data()
{
    QTest::addColumn<bool>("application");
    QTest::newRow("application (widget list)") << true;
    QTest::newRow("plain sleep (task list)") << false;
}

void tst_PxApplicationControl::forseKill()
{
    QFETCH(bool, application);

    std::unique_ptr<Child> child;
    if (application) {
        child = sample(QStringLiteral("/usr/SYSqtapp/messaging/messaging"));
        QVERIFY(child->waitReady());
    } else {
        child = sleeper();
        QVERIFY(child->process.waitForStarted());
        TestPhone::waitUntilScannable(child->pid());
    }
    PxApplication* record = findRecord(child->pid(), application);
    QVERIFY(record);
    QCOMPARE(record->hasWidget(), application);

    StdoutCapture out;
    record->forseKill();
    QCOMPARE(out.stop(), QByteArray());
    QTRY_COMPARE(child->process.state(), QProcess::NotRunning);
    QCOMPARE(child->process.exitStatus(), QProcess::CrashExit);
    QVERIFY(child->received().isEmpty());
}

void tst_PxApplicationControl::noChannelSendsNothing_data()
{
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<bool>("isSample");
    QTest::addColumn<int>("type");

    // A system process name keeps its registered channel out of the record.
    QTest::newRow("system process name") << "/usr/SYSqtapp/phone/phone" << true << int(PxApplication::TypeSystemNoIcon);
    QTest::newRow("no channel registered") << "sleep" << false << int(PxApplication::TypeNoChannel);
}

void tst_PxApplicationControl::noChannelSendsNothing()
{
    QFETCH(QString, argv0);
    QFETCH(bool, isSample);
    QFETCH(int, type);

    std::unique_ptr<Child> child;
    if (isSample) {
        child = sample(argv0);
        QVERIFY(child->waitReady());
    } else {
        child = std::make_unique<Child>(argv0, QStringLiteral("sleep"), QStringList{QStringLiteral("1000")});
        QVERIFY(child->process.waitForStarted());
    }
    PxApplication* record = findRecord(child->pid(), false);
    QVERIFY(record);
    QCOMPARE(record->getType(), type);
    QVERIFY(record->getChannel().isEmpty());

    QCOMPARE(printedByActions(record, false), QByteArray());

    if (isSample) {
        // Messages on one connection arrive in order: once the marker is in,
        // anything the record had sent would be in too.
        QCopChannel::send(ZApplication::applicationChannel(child->pid()), "marker()", QByteArray());
        QTRY_VERIFY(child->has(QStringLiteral("received marker() ")));
        QCOMPARE(child->received(), QStringList{QStringLiteral("received marker() ")});
        QVERIFY(!child->has(QStringLiteral("window hidden")));
    }
    QVERIFY(child->running());
}

// A record stands for the process it listed: once that has gone, nothing is
// printed, sent or signalled.
void tst_PxApplicationControl::processGoneSinceScan()
{
    auto child = sample(QStringLiteral("/mmc/mmca1/.system/QTDownLoad/viewer/viewer"), {QStringLiteral("-photo")});
    QVERIFY(child->waitReady());
    const int pid = child->pid();
    PxApplication* record = findRecord(pid, true);
    QVERIFY(record);
    QVERIFY(record->stillRunning());
    child->process.terminate();
    QVERIFY(child->process.waitForFinished(10000));
    QVERIFY(!record->stillRunning());

    QCOMPARE(printedByActions(record, true), QByteArray());
    QVERIFY(!findRecord(pid, true));
}

void tst_PxApplicationControl::pidTakenOver_data()
{
    QTest::addColumn<QString>("before"); // "app" or "task": what the record listed
    QTest::addColumn<QString>("after");  // what then gets its pid: the same command or another

    QTest::newRow("application, same command line") << "app" << "app";
    QTest::newRow("application, different command line") << "app" << "task";
    QTest::newRow("task, same command line") << "task" << "task";
    QTest::newRow("task, different command line") << "task" << "app";
}

// The listed process ends and a new one gets its pid before the user acts:
// the newcomer (which owns the application channel of that pid, if it is an
// application) gets no message and no signal: it still answers afterwards.
void tst_PxApplicationControl::pidTakenOver()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    if (qEnvironmentVariable("VELKOR_PID_NAMESPACE") != QLatin1String("1"))
        QSKIP("needs a pid namespace of its own");

    const QString viewer = QStringLiteral("/mmc/mmca1/.system/QTDownLoad/viewer/viewer");
    const auto start = [&](const QString& kind) {
        // A task that answers on stdin, to show that it still lives.
        return kind == QLatin1String("app")
            ? sample(viewer, {QStringLiteral("-photo")}, true)
            : std::make_unique<Child>(viewer, QStringLiteral("cat"), QStringList());
    };
    auto old = start(before);
    QVERIFY(old->process.waitForStarted());
    if (before == QLatin1String("app"))
        QVERIFY(old->waitReady());
    TestPhone::waitUntilScannable(old->pid());
    const int pid = old->pid();
    PxApplication* record = findRecord(pid, before == QLatin1String("app"));
    QVERIFY(record);
    const PxApplication::Process listed = record->getProcess();
    old.reset();

    QVERIFY(TestPhone::giveNextPid(pid));
    auto newcomer = start(after);
    QVERIFY(newcomer->process.waitForStarted());
    QCOMPARE(newcomer->pid(), pid);
    if (after == QLatin1String("app"))
        QVERIFY(newcomer->waitReady());
    QVERIFY(!record->stillRunning());

    QCOMPARE(printedByActions(record, true), QByteArray());
    if (after == QLatin1String("app")) {
        // From one sender, messages arrive in order: the marker comes last.
        QCopChannel::send(ZApplication::applicationChannel(pid), "marker()", QByteArray());
        QTRY_VERIFY(newcomer->has(QStringLiteral("received marker() ")));
        QCOMPARE(newcomer->received(), QStringList{QStringLiteral("received marker() ")});
    } else {
        newcomer->process.write("alive\n");
        QTRY_VERIFY(newcomer->has(QStringLiteral("alive")));
    }

    // A later scan lists the newcomer as a process of its own (once the bus
    // has seen that the old application is gone).
    if (after != QLatin1String("app"))
        QTRY_VERIFY(!QCopChannel::isRegistered(ZApplication::applicationChannel(pid)));
    TestPhone::waitUntilScannable(pid);
    PxApplication* fresh = findRecord(pid, after == QLatin1String("app"));
    QVERIFY(fresh);
    QVERIFY(fresh->stillRunning());
    QVERIFY(!fresh->standsFor(listed));
    QVERIFY(fresh->standsFor(fresh->getProcess()));
}

// A process holds the channel of pid P before the application P starts:
// P is listed as a task while it does not hold its own channel, and nothing
// meant for P goes to the holder; once the holder lets go, P is an
// application again and gets its messages. P says on stderr that its
// channel was taken.
void tst_PxApplicationControl::channelHeldByAnotherProcess()
{
    if (qEnvironmentVariable("VELKOR_PID_NAMESPACE") != QLatin1String("1"))
        QSKIP("needs a pid namespace of its own to know the next pid");

    // Far from the pids in use, so that nothing else takes it first.
    const int pid = 20000;
    auto squatter = TestPhone::holdApplicationChannel(pid);
    QSignalSpy stolen(squatter.get(), &QCopChannel::received);
    QVERIFY(TestPhone::giveNextPid(pid));
    auto app = sample(QStringLiteral("/usr/SYSqtapp/calendar/calendar"), {QStringLiteral("-month")}, true);
    QVERIFY(app->waitReady());
    QCOMPARE(app->pid(), pid);
    const QByteArray note = ZApplication::applicationChannel(pid) + " is held by process "
        + QByteArray::number(QCoreApplication::applicationPid());
    QByteArray err;
    QTRY_VERIFY((err += app->process.readAllStandardError()).contains(note));
    TestPhone::waitUntilScannable(pid);

    QVERIFY(!findRecord(pid, true));
    PxApplication* record = findRecord(pid, false);
    QVERIFY(record);
    QCOMPARE(printedByActions(record, false), QByteArray());
    QCopChannel::send(ZApplication::applicationChannel(pid), "marker()", QByteArray());
    QTRY_COMPARE(stolen.count(), 1);
    QCOMPARE(stolen.at(0).at(0).toByteArray(), QByteArray("marker()"));
    QVERIFY(app->received().isEmpty());

    squatter.reset();
    QTRY_COMPARE(QCopOwner::of(ZApplication::applicationChannel(pid)).processId(), qint64(pid));
    record = findRecord(pid, true);
    QVERIFY(record);
    record->raise();
    QTRY_VERIFY(app->has(QStringLiteral("received raise() 00000000")));
    QTRY_VERIFY(app->has(QStringLiteral("window shown")));
}

// Holding the channel of a plain task leaves it a task: the holder receives
// nothing meant for it, and Force Kill still works.
void tst_PxApplicationControl::channelOfATaskHeldByAnother()
{
    auto task = sleeper();
    QVERIFY(task->process.waitForStarted());
    TestPhone::waitUntilScannable(task->pid());
    auto squatter = TestPhone::holdApplicationChannel(task->pid());
    QSignalSpy stolen(squatter.get(), &QCopChannel::received);
    QVERIFY(!findRecord(task->pid(), true));
    PxApplication* record = findRecord(task->pid(), false);
    QVERIFY(record);

    QCOMPARE(printedByActions(record, false), QByteArray());
    QCopChannel::send(ZApplication::applicationChannel(task->pid()), "marker()", QByteArray());
    QTRY_COMPARE(stolen.count(), 1);
    QCOMPARE(stolen.at(0).at(0).toByteArray(), QByteArray("marker()"));

    record->forseKill();
    QTRY_COMPARE(task->process.state(), QProcess::NotRunning);
    QCOMPARE(task->process.exitStatus(), QProcess::CrashExit);
}

// "kill -9 0" would kill our process group, "kill -9 -1" every process we may
// signal. The records are made here, the kills run in a forked child whose
// shells have the kill guard preloaded: it logs every kill they attempt and
// lets none through, so the check needs no right a user lacks. Should a kill
// bypass the shell, the child's own process group and, as root, its drop to
// "nobody" keep it to that child; where root cannot drop (a user namespace
// that maps no other user), the test's own pid namespace does.
void tst_PxApplicationControl::neverSignalsNonPositivePid()
{
    phone->setPsOutput("UID        PID  PPID  C STIME TTY          TIME CMD\n"
                       "root         0     1  0 10:00 ?        00:00:00 /bin/zero\n"
                       "root        -1     1  0 10:00 ?        00:00:00 /bin/minus\n"
                       "root       abc     1  0 10:00 ?        00:00:00 /bin/word\n"
                       "root     -0x10     1  0 10:00 ?        00:00:00 /bin/hex\n"
                       "root\n");
    auto* list = PxApplicationList::getInstance();
    list->refresh();
    phone->useRealPs();
    const auto records = list->getWidgetList() + list->getTaskList();
    QCOMPARE(records.size(), 5);
    for (PxApplication* r : records) {
        QVERIFY(r->getPid() <= 0);
        QVERIFY(!r->hasWidget());
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray log = QFile::encodeName(dir.filePath(QStringLiteral("kills")));
    // Written by the child's shells, which may run as "nobody".
    QFile kills(QFile::decodeName(log));
    QVERIFY(kills.open(QIODevice::WriteOnly));
    QVERIFY(kills.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                 | QFileDevice::WriteOther));
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    kills.close();
    const bool ownPidNamespace = qEnvironmentVariable("VELKOR_PID_NAMESPACE") == QLatin1String("1");
    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        setpgid(0, 0);
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0) && !ownPidNamespace)
            _exit(3);
        setenv("LD_PRELOAD", VELKOR_KILL_GUARD, 1);
        setenv("VELKOR_KILL_LOG", log.constData(), 1);
        unsetenv("VELKOR_KILL_ALLOW");
        // The guard's own check, refused like every kill: it must be logged,
        // and be the only line.
        if (std::system("kill -0 $$ 2>/dev/null") == -1)
            _exit(4);
        for (PxApplication* r : records)
            r->forseKill();
        _exit(0);
    }
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    QVERIFY2(WIFEXITED(status), "the child was killed: a pid <= 0 was signalled");
    QVERIFY2(WEXITSTATUS(status) != 3, "the child could not drop root outside a pid namespace of its own");
    QVERIFY2(WEXITSTATUS(status) != 4, "no shell for the kill guard's own check");
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(kills.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = kills.readAll().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(" 0") && lines.at(1).isEmpty(), "a kill reached the shell");
}

QTEST_MAIN(tst_PxApplicationControl)
#include "tst_PxApplicationControl.moc"
