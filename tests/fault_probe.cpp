// The process under test in tst_Faults: a phone application (it owns its
// application channel, like Velkor) that runs the steps named on its command
// line, "step" or "step=value", in order, against the model and the platform,
// and reports on stdout. The steps, as the table in main() maps them:
//   app            stay up as a plain application until killed
//   refresh        rescan; "records <widgets> <tasks>"; "bad ..." and exit 3
//                  when a record breaks its invariants
//   widgets        "widget <pid> <name> <type>" for every switchable record
//   icons          "icon <pid> <w>x<h> <cache key> <#rrggbb at its centre>"
//                  for every switchable record
//   act            raise(), hide(), kill() and forseKill() on every record;
//                  exit 4 unless the kill guard is in place
//   switch         raise() (Switch) on every switchable record; then waits up
//                  to 10 s for them on @self: "raises <sent> <received>" once
//                  stdout is back
//   registered=CH  "registered CH 0|1"
//   unregistered=CH  wait up to 10 s for CH to go; "unregistered CH 0|1"
//   send=CH        send "raise()" on CH
//   hold=CH        register CH (a squatter's channel) for the rest of the run
//   listen         "listening", then "received <msg>" for every message on
//                  this process's application channel until "stop()" (or 30 s,
//                  TestMachine::deadline() under an emulator);
//                  after "rss()" also "rss <KB>", the memory it holds now
//   pause          "paused", then wait for a line on stdin
//   idle=MS        run the event loop MS ms; "idle-cpu <percent>"
//   peak-rss       "peak-rss <KB>": the most memory this process has held
//   stalls=MS      run the event loop MS ms, asking isRegistered(@self) every
//                  20 ms as a scan would; "stalled <ms>": the time the loop
//                  spent in passes longer than 100 ms (a thread held in calls)
//   watch          start the keypad chord watcher on the kernel log
//   unwatch        stop it; "chords <n>", or "watcher stuck" and exit 5
//   watcher-wakeups=MS  once the watcher thread has settled, count its
//                  wake-ups over MS ms; "watcher-wakeups <n>"
//   lastwindow=HOW  a main widget shown, then HOW: "wmclose" (the window
//                  system closes it), "about" or "select" (that dialog opens,
//                  hide() comes on @self, the dialog closes); then raise() on
//                  @self. "lastwindow HOW hidden 0|1 alive 0|1 shown 0|1"
//   stdout=closed  stdout becomes a pipe whose reader has gone; =back restores it
//   hiddenfocus    Velkor's window shown, hidden, then handed the focus (as a
//                  popup closing does): "hiddenfocus scans <while hidden>",
//                  counted in $VELKOR_PS_RUNS. Releases the records: last step.
//   hiddenrss      Velkor's window shown (its lists rebuilt), then hidden:
//                  "hiddenrss records <n> kept <VmRSS KB while hidden>"
//   fds            "fds <n>": the descriptors this process holds open now
// CH "@self" is this process's own application channel. An unknown step
// exits 2. Prints "done" at the end. Reads of files whose path holds
// VELKOR_HANG_READS never return (HungRead.cpp).
#include "KeyMsgReader.h"
#include "PxProcessMgr.h"
#include "PxApplication.h"
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "TestPhone.h"
#include "TestMachine.h"
#include "ThreadWakeups.h"
#include "ZApplication.h"
#include "ZKbMainWidget.h"
#include "ZMessageDlg.h"
#include "ZSingleSelectDlg.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

void say(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

QByteArray channelArg(const QByteArray& arg)
{
    return arg == "@self" ? ZApplication::applicationChannel(getpid()) : arg;
}

bool valid(PxApplication* r)
{
    const QByteArray& channel = r->getChannel();
    const int type = r->getType();
    if (type < 0 || type > PxApplication::TypeNoChannel || r->getIcon().isNull())
        return false;
    if (channel.isEmpty())
        return type >= PxApplication::TypeSystemNoIcon;
    return r->getPid() > 0 && channel == ZApplication::applicationChannel(r->getPid())
        && type != PxApplication::TypeNoChannel;
}

// forseKill() runs a shell: make sure every kill that shell makes goes
// through the test's guard before letting it run at all.
bool killGuardActive()
{
    const QByteArray log = qgetenv("VELKOR_KILL_LOG");
    if (log.isEmpty() || qgetenv("LD_PRELOAD").isEmpty())
        return false;
    const qint64 before = QFileInfo(QString::fromLocal8Bit(log)).size();
    if (std::system("kill -0 $$ 2>/dev/null") == -1)
        return false;
    return QFileInfo(QString::fromLocal8Bit(log)).size() > before;
}

// Counts the watcher's show-window events.
class ChordCounter : public QObject
{
public:
    int chords = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++chords;
        return true;
    }
};

// A "<field> <n> kB" line of /proc/self/status: n, or -1.
QByteArray statusField(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf(field);
    return at < 0 ? QByteArray("-1") : text.mid(at + field.size()).split('k').constFirst().trimmed();
}

qint64 cpuMicroseconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000
        + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// Context switches of the watcher thread so far (each one a wake-up); -1
// while there is no such thread.
qint64 watcherSwitches()
{
    return ThreadWakeups::count(QCoreApplication::applicationPid(), "KeyMsgReader");
}

qint64 watcherWakeups(int windowMs)
{
    // Settled: the count has not moved for three looks 100 ms apart.
    qint64 last = -2;
    for (int same = 0, looks = 0; same < 3 && looks < 100; ++looks) {
        QThread::msleep(100);
        const qint64 now = watcherSwitches();
        same = now >= 0 && now == last ? same + 1 : 0;
        last = now;
    }
    if (last < 0)
        return -1;
    QThread::msleep(windowMs);
    return watcherSwitches() - last;
}

// --- Velkor stays resident: windows closing, stdout gone --------------------

// Runs the application's own event loop (closing the last window ends only
// that one) with first queued, until a step calls exit(); 0 means the loop
// ended by itself.
int runMainLoop(ZApplication& app, const std::function<void()>& first)
{
    QTimer::singleShot(0, &app, first);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    return app.exec();
}

// Waits, with the event loop running, until done() or 10 s have passed.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QByteArray lastWindow(ZApplication& app, const QByteArray& how)
{
    ZKbMainWidget window;
    app.setMainWidget(&window);
    const QByteArray self = ZApplication::applicationChannel(getpid());
    bool hidden = false;
    bool shown = false;
    const int result = runMainLoop(app, [&] {
        window.show();
        waitUntil([&] { return window.isActiveWindow(); });
        if (how == "wmclose") {
            window.windowHandle()->close();
        } else {
            std::unique_ptr<ZDialog> dialog;
            if (how == "about")
                dialog = std::make_unique<ZMessageDlg>("About", "text", 2, 0, nullptr, nullptr, true);
            else
                dialog = std::make_unique<ZSingleSelectDlg>("Select Action:", QString(), nullptr, nullptr, true);
            QTimer::singleShot(0, dialog.get(), [&] {
                QCopChannel::send(self, "hide()", QByteArray(4, '\0'));
                waitUntil([&] { return !window.isVisible(); });
                dialog->reject();
            });
            dialog->exec();
        }
        // A loop about to end has its quit posted: give it the chance.
        QTimer::singleShot(300, &app, [&] {
            hidden = !window.isVisible();
            QCopChannel::send(self, "raise()", QByteArray(4, '\0'));
            shown = waitUntil([&] { return window.isVisible(); });
            QCoreApplication::exit(42);
        });
    });
    app.setMainWidget(nullptr);
    return "lastwindow " + how + " hidden " + (hidden ? '1' : '0') + " alive " + (result == 42 ? '1' : '0')
        + " shown " + (shown ? '1' : '0');
}

int savedStdout = -1;

void redirectStdout(const QByteArray& to)
{
    std::fflush(stdout);
    if (to == "closed") {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        savedStdout = dup(STDOUT_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
    } else if (savedStdout >= 0) {
        dup2(savedStdout, STDOUT_FILENO);
        close(savedStdout);
        savedStdout = -1;
        std::clearerr(stdout);
    }
}

// Counts raise() on this process's own channel.
class RaiseCounter : public QObject
{
public:
    RaiseCounter() : channel(ZApplication::applicationChannel(getpid()))
    {
        connect(&channel, &QCopChannel::received, this, [this](const QByteArray& msg) {
            if (msg == "raise()")
                ++raises;
        });
    }
    QCopChannel channel;
    int raises = 0;
};

QByteArray hiddenFocus()
{
    const QString runs = QString::fromLocal8Bit(qgetenv("VELKOR_PS_RUNS"));
    const auto scans = [&] {
        QFile file(runs);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : -1;
    };
    PxProcessMgr window(nullptr);
    static_cast<ZApplication*>(QCoreApplication::instance())->setMainWidget(&window);
    window.show();
    waitUntil([&] { return QApplication::activeWindow() == &window && scans() >= 1; });
    QCoreApplication::processEvents();
    window.hide();
    const int before = scans();
    QApplication::setActiveWindow(&window);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int hidden = scans() - before;
    static_cast<ZApplication*>(QCoreApplication::instance())->setMainWidget(nullptr);
    return "hiddenfocus scans " + QByteArray::number(hidden);
}

qint64 statusKb(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').constFirst().toLongLong();
    return -1;
}

QByteArray hiddenRss()
{
    PxProcessMgr window(nullptr);
    auto* app = static_cast<ZApplication*>(QCoreApplication::instance());
    app->setMainWidget(&window);
    window.show();
    PxApplicationList* list = PxApplicationList::getInstance();
    waitUntil([&] {
        return QApplication::activeWindow() == &window && !list->isRefreshing() && !list->getTaskList().isEmpty();
    });
    const qsizetype records = list->getWidgetList().size() + list->getTaskList().size();
    window.hide();
    QCoreApplication::processEvents();
    const qint64 kept = statusKb("VmRSS:");
    app->setMainWidget(nullptr);
    return "hiddenrss records " + QByteArray::number(records) + " kept " + QByteArray::number(kept);
}

// The state the steps share, one member function a step.
class Probe
{
public:
    explicit Probe(ZApplication& app) : app(app) {}

    // A step's outcome: go on with the next, or exit with this status.
    using Outcome = std::optional<int>;
    using Step = Outcome (Probe::*)(const QByteArray& value);

    Outcome stayUp(const QByteArray&)
    {
        say("ready");
        return app.exec();
    }

    Outcome refresh(const QByteArray&)
    {
        // Many rows list the probe itself: a scan in the clock tick the probe
        // started in cannot tell it from a process started after the scan,
        // and acts on none of it.
        TestPhone::waitUntilScannable(QCoreApplication::applicationPid());
        // As the window rebuilds: ps read from the event loop.
        QEventLoop scan;
        int done = 0;
        list->startRefresh({{}, {}, [&] {
                                ++done;
                                scan.quit();
                            }});
        if (list->isRefreshing())
            scan.exec();
        if (done != 1) {
            say("scan ended " + QByteArray::number(done) + " times");
            return 3;
        }
        for (PxApplication* r : list->getWidgetList() + list->getTaskList()) {
            if (!valid(r)) {
                say("bad record " + QByteArray::number(r->getPid()) + ' ' + r->getChannel());
                return 3;
            }
        }
        say("records " + QByteArray::number(list->getWidgetList().size()) + ' '
            + QByteArray::number(list->getTaskList().size()));
        return {};
    }

    Outcome widgets(const QByteArray&)
    {
        for (PxApplication* r : list->getWidgetList())
            say("widget " + QByteArray::number(r->getPid()) + ' ' + r->getName().toUtf8() + ' '
                + QByteArray::number(r->getType()));
        return {};
    }

    Outcome icons(const QByteArray&)
    {
        for (PxApplication* r : list->getWidgetList()) {
            const QPixmap& icon = r->getIcon();
            const QRgb centre = icon.toImage().pixel(icon.width() / 2, icon.height() / 2);
            say("icon " + QByteArray::number(r->getPid()) + ' ' + QByteArray::number(icon.width()) + 'x'
                + QByteArray::number(icon.height()) + ' ' + QByteArray::number(icon.cacheKey()) + ' '
                + QColor(centre).name().toLatin1());
        }
        return {};
    }

    Outcome act(const QByteArray&)
    {
        if (!killGuardActive()) {
            say("no kill guard: refusing to act");
            return 4;
        }
        const QList<PxApplication*> records = list->getWidgetList() + list->getTaskList();
        for (PxApplication* r : records) {
            r->raise();
            r->hide();
            r->kill();
            r->forseKill();
        }
        say("acted " + QByteArray::number(records.size()));
        return {};
    }

    Outcome switchTo(const QByteArray&)
    {
        raiseCounter = std::make_unique<RaiseCounter>();
        raisesSent = 0;
        for (PxApplication* r : list->getWidgetList()) {
            r->raise();
            ++raisesSent;
        }
        waitUntil([&] { return raiseCounter->raises >= raisesSent; });
        return {};
    }

    Outcome registered(const QByteArray& channel)
    {
        app.processEvents();
        say("registered " + channel + ' ' + (QCopChannel::isRegistered(channelArg(channel)) ? '1' : '0'));
        return {};
    }

    Outcome unregistered(const QByteArray& channel)
    {
        QElapsedTimer waited;
        waited.start();
        bool gone = false;
        while (!gone && waited.elapsed() < 10000) {
            app.processEvents(QEventLoop::AllEvents, 50);
            gone = !QCopChannel::isRegistered(channelArg(channel));
        }
        say("unregistered " + channel + ' ' + (gone ? '1' : '0'));
        return {};
    }

    Outcome send(const QByteArray& channel)
    {
        QCopChannel::send(channelArg(channel), "raise()", QByteArray(4, '\0'));
        return {};
    }

    Outcome hold(const QByteArray& channel)
    {
        held.push_back(std::make_unique<QCopChannel>(channelArg(channel)));
        return {};
    }

    Outcome listen(const QByteArray&)
    {
        QCopChannel own(channelArg("@self"));
        QEventLoop loop;
        QObject::connect(&own, &QCopChannel::received, [&loop](const QByteArray& msg) {
            say("received " + msg);
            if (msg == "rss()")
                say("rss " + statusField("VmRSS:"));
            if (msg == "stop()")
                loop.quit();
        });
        QTimer::singleShot(TestMachine::deadline(30000), &loop, &QEventLoop::quit);
        say("listening");
        loop.exec();
        return {};
    }

    Outcome pause(const QByteArray&)
    {
        say("paused");
        std::string line;
        std::getline(std::cin, line);
        return {};
    }

    // A window of plain waiting: a thread that spins shows up as CPU time.
    Outcome idle(const QByteArray& ms)
    {
        QElapsedTimer wall;
        wall.start();
        const qint64 cpuBefore = cpuMicroseconds();
        QEventLoop loop;
        QTimer::singleShot(ms.toInt(), &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 percent = (cpuMicroseconds() - cpuBefore) / 10 / qMax<qint64>(1, wall.elapsed());
        say("idle-cpu " + QByteArray::number(percent));
        return {};
    }

    Outcome peakRss(const QByteArray&)
    {
        say("peak-rss " + statusField("VmHWM:"));
        return {};
    }

    Outcome stalls(const QByteArray& ms)
    {
        QElapsedTimer wall;
        wall.start();
        QElapsedTimer tick;
        tick.start();
        qint64 stalled = 0;
        QEventLoop loop;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 gap = tick.restart();
            if (gap > 100)
                stalled += gap;
            QCopChannel::isRegistered(channelArg("@self"));
            if (wall.elapsed() >= ms.toInt())
                loop.quit();
        });
        ticks.start(20);
        loop.exec();
        say("stalled " + QByteArray::number(stalled));
        return {};
    }

    Outcome watch(const QByteArray&)
    {
        watcher = std::make_unique<KeyMsgReader>(&counter);
        watcher->start();
        return {};
    }

    Outcome unwatch(const QByteArray&)
    {
        watcher->requestStop();
        if (!watcher->wait(10000)) {
            say("watcher stuck");
            std::_Exit(5); // the thread still runs: no orderly exit possible
        }
        watcher.reset();
        app.sendPostedEvents(&counter);
        say("chords " + QByteArray::number(counter.chords));
        return {};
    }

    Outcome countWakeups(const QByteArray& ms)
    {
        say("watcher-wakeups " + QByteArray::number(watcherWakeups(ms.toInt())));
        return {};
    }

    Outcome closeLastWindow(const QByteArray& how)
    {
        say(lastWindow(app, how));
        return {};
    }

    Outcome redirect(const QByteArray& to)
    {
        redirectStdout(to);
        if (to == "back" && raiseCounter)
            say("raises " + QByteArray::number(raisesSent) + ' ' + QByteArray::number(raiseCounter->raises));
        return {};
    }

    Outcome focusHidden(const QByteArray&)
    {
        say(hiddenFocus());
        return {};
    }

    Outcome keptWhileHidden(const QByteArray&)
    {
        say(hiddenRss());
        return {};
    }

    Outcome openDescriptors(const QByteArray&)
    {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        // Less the one that lists them.
        say("fds " + QByteArray::number(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size() - 1));
        return {};
    }

private:
    ZApplication& app;
    PxApplicationList* list = PxApplicationList::getInstance();
    ChordCounter counter;
    std::unique_ptr<KeyMsgReader> watcher;
    std::unique_ptr<RaiseCounter> raiseCounter;
    std::vector<std::unique_ptr<QCopChannel>> held;
    int raisesSent = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Only the shells we start get the guard, not this process.
    const QByteArray guard = qgetenv("VELKOR_KILL_GUARD");
    if (!guard.isEmpty())
        qputenv("LD_PRELOAD", guard);

    ZApplication app(argc, argv);
    // In the order of the list atop this file.
    const std::map<QByteArray, Probe::Step> steps{
        {"app", &Probe::stayUp},
        {"refresh", &Probe::refresh},
        {"widgets", &Probe::widgets},
        {"icons", &Probe::icons},
        {"act", &Probe::act},
        {"switch", &Probe::switchTo},
        {"registered", &Probe::registered},
        {"unregistered", &Probe::unregistered},
        {"send", &Probe::send},
        {"hold", &Probe::hold},
        {"listen", &Probe::listen},
        {"pause", &Probe::pause},
        {"idle", &Probe::idle},
        {"peak-rss", &Probe::peakRss},
        {"stalls", &Probe::stalls},
        {"watch", &Probe::watch},
        {"unwatch", &Probe::unwatch},
        {"watcher-wakeups", &Probe::countWakeups},
        {"lastwindow", &Probe::closeLastWindow},
        {"stdout", &Probe::redirect},
        {"hiddenfocus", &Probe::focusHidden},
        {"hiddenrss", &Probe::keptWhileHidden},
        {"fds", &Probe::openDescriptors},
    };
    // Rows list this process, or hand its pid to another probe's scan, as one
    // that ran before the scan; a scan whose ps starts in this process's own
    // clock tick cannot tell it from a later one, and rightly refuses it.
    TestPhone::waitUntilScannable(QCoreApplication::applicationPid());
    Probe probe(app);
    for (const QString& arg : app.arguments().mid(1)) {
        const auto step = steps.find(arg.section(QLatin1Char('='), 0, 0).toLocal8Bit());
        if (step == steps.end()) {
            say("unknown step " + arg.toLocal8Bit());
            return 2;
        }
        if (const Probe::Outcome exit = (probe.*step->second)(arg.section(QLatin1Char('='), 1).toLocal8Bit()))
            return *exit;
    }
    PxApplicationList::clear();
    say("done");
    return 0;
}
