// Velkor as the phone runs it: resident, mostly hidden.
//   4. Resident memory after one refresh of about 1200 processes, against a
//      minimal Qt Widgets program showing one window.
//      Memory per record, at its peak in the refresh and kept while hidden,
//      for 1000 short lines and for as many as the scan reads.
//   5. CPU ticks used while hidden, over 30 s (5 s with --quick), for each
//      state of the kernel log: quiet, missing, unreadable, writer closed.
//   7. Rebuilds for a flood of 1000 raise()/hide() pairs (and a last raise()),
//      and whether the window then shows the lists of the last scan.
//   8. What the user waits for: from the chord's second line entering the log
//      to the window's first paint of fresh lists, against bare "ps -A -f", in
//      paired turns, with 200, 1200 and 5000 processes in the table; and the
//      same turns each less the run of its own ps, which the kernel reports
//      (exec to exit), so that ps's own spread drops out of the difference.
//      The same on a real X display under the phone's window manager, to the
//      first frame of fresh lists on the screen, beside a plain QListWidget
//      program (bench/plain_task_list.cpp), also with everything on one CPU;
//      and the frames of the last show's lists shown after the chord.
//  10. Wake-ups of the chord watcher's own thread while hidden, over the same
//      window, for every state of the kernel log.
//  11. refresh() over three registries as large as the reader takes, of the
//      smallest groups, against the test phone's registries: time, and how
//      far the refresh raises the process's peak memory.
// Every program is started offscreen on the session bus we were given, with a
// phone root of its own, and ended and reaped before the benchmark returns.

#include "BenchArguments.h"
#include "BenchPhone.h"
#include "ExecWatch.h"
#include "ScreenFrames.h"
#include "Resident.h"
#include "Sleepers.h"
#include "ThreadWakeups.h"

#include "EzxPath.h"
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "Timing.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <memory>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int idleSeconds = 30;
bool quick = false;
int rounds = 21;

const QString kmsg = QStringLiteral("/proc/kmsg");

QProcessEnvironment environmentFor(const BenchPhone& phone)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("EZX_ROOT"), phone.root());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

bool makeFifo(const BenchPhone& phone)
{
    QDir().mkpath(phone.path(QStringLiteral("/proc")));
    return mkfifo(QFile::encodeName(phone.path(kmsg)).constData(), 0600) == 0;
}

// Polls, giving the event loop a pass each time, until done() or timeoutMs.
template<typename Done>
bool waitFor(Done done, int timeoutMs, int pollMs = 20)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(pollMs);
    }
    return true;
}

// Up means its application channel is on the bus: the event loop is about to run.
bool waitUntilUp(const Resident& velkor)
{
    return waitFor([&] {
        return !velkor.isRunning()
            || QCopChannel::isRegistered("EZX/Application/" + QByteArray::number(velkor.pid()));
    }, 15000) && velkor.isRunning();
}

QByteArray keypadLine(const char* code)
{
    return QByteArray("<4>[ 1234.567890] keypad: add keypad event 0x") + code + " down\n";
}

void memoryAfterRefresh(benchmark::State& state)
{
    const Sleepers crowd(static_cast<int>(state.range(0)));
    BenchPhone phone;
    phone.installCatalogue(20);
    if (!makeFifo(phone)) {
        state.SkipWithError("cannot make the kernel log FIFO");
        return;
    }
    // Held open for reading and writing, so the log stays quiet, not closed.
    const int log = open(QFile::encodeName(phone.path(kmsg)).constData(), O_RDWR | O_CLOEXEC);

    const QProcessEnvironment env = environmentFor(phone);
    Resident velkor(QStringLiteral(VELKOR_EXECUTABLE), env, phone.path(QStringLiteral("/velkor.log")));
    Resident minimal(QStringLiteral(MINIMAL_WINDOW_EXECUTABLE), env,
                     phone.path(QStringLiteral("/minimal.log")));
    bool refreshed = false;
    for (auto _ : state) {
        if (!waitUntilUp(velkor)) {
            state.SkipWithError("velkor did not come up");
            break;
        }
        const QByteArray chord = keypadLine("801c") + keypadLine("800b");
        if (write(log, chord.constData(), chord.size()) != chord.size()) {
            state.SkipWithError("cannot write the kernel log");
            break;
        }
        // The window comes up and refreshes: ps runs as Velkor's child.
        refreshed = waitFor([&] { return velkor.hasChild("ps"); }, 15000, 2)
            && waitFor([&] { return !velkor.hasChild("ps"); }, 15000, 5);
        velkor.waitUntilIdle(1000, 15000);
        minimal.waitUntilIdle(1000, 15000);
    }
    if (!refreshed)
        state.SkipWithError("velkor did not refresh on the chord");

    const double velkorRss = velkor.rssKb();
    const double minimalRss = minimal.rssKb();
    state.counters["velkor"] = velkorRss / 1024;
    state.counters["baseline"] = minimalRss / 1024;
    state.counters["ratio"] = minimalRss > 0 ? velkorRss / minimalRss : 0;
    const double velkorPss = velkor.pssKb();
    const double minimalPss = minimal.pssKb();
    state.counters["velkor_pss"] = velkorPss / 1024;
    state.counters["baseline_pss"] = minimalPss / 1024;
    state.counters["pss_ratio"] = minimalPss > 0 ? velkorPss / minimalPss : 0;
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-A"), QStringLiteral("-f")});
    ps.waitForFinished();
    state.counters["count"] = ps.readAllStandardOutput().count('\n') - 1;
    if (log >= 0)
        close(log);
}

// Memory for each record of a table of short lines: the most the refresh of
// the first show raised the resident memory by (peak), and what stays once
// the window is hidden again (kept), both over the hidden program before the
// show. The argument is the number of lines; 0 fills the 16 MiB the scan reads.
void memoryPerRecord(benchmark::State& state)
{
    const QByteArray header = "UID          PID    PPID  C STIME TTY          TIME CMD\n";
    const int lines = state.range(0) > 0 ? int(state.range(0)) : int((16 * 1024 * 1024 - header.size()) / 21);
    QByteArray table = header;
    for (int i = 0; i < lines; ++i)
        table += "e " + QByteArray::number(10000 + i % 90000) + " 1 0 0 ? 0 /b\n";
    BenchPhone phone;
    phone.setPsOutput(table);
    if (!makeFifo(phone)) {
        state.SkipWithError("cannot make the kernel log FIFO");
        return;
    }
    const int log = open(QFile::encodeName(phone.path(kmsg)).constData(), O_RDWR | O_CLOEXEC);
    Resident velkor(QStringLiteral(VELKOR_EXECUTABLE), environmentFor(phone), phone.path(QStringLiteral("/velkor.log")));
    for (auto _ : state) {
        if (log < 0 || !waitUntilUp(velkor)) {
            state.SkipWithError("velkor did not come up");
            break;
        }
        velkor.waitUntilIdle(1000, 15000);
        const qint64 before = velkor.rssKb();
        const QByteArray chord = keypadLine("801c") + keypadLine("800b");
        // The fake ps is a cat soon gone: the refresh shows as work done and
        // memory taken.
        const bool written = write(log, chord.constData(), chord.size()) == chord.size();
        velkor.waitUntilIdle(1000, 60000);
        const bool shown = written && velkor.peakKb() - before > 256;
        QCopChannel::send("EZX/Application/" + QByteArray::number(velkor.pid()), "hide()", QByteArray(4, '\0'));
        velkor.waitUntilIdle(1000, 60000);
        if (!shown) {
            state.SkipWithError("velkor did not refresh on the chord");
            break;
        }
        state.counters["peak"] = double(velkor.peakKb() - before) * 1024 / lines;
        state.counters["kept"] = double(velkor.rssKb() - before) * 1024 / lines;
        state.counters["kept_total"] = double(velkor.rssKb()) / 1024;
        state.counters["peak_total"] = double(velkor.peakKb()) / 1024;
    }
    state.counters["count"] = lines;
    if (log >= 0)
        close(log);
}

// One hidden Velkor whose kernel log is in a given state.
struct IdleCase
{
    const char* name;
    std::unique_ptr<BenchPhone> phone;
    std::unique_ptr<Resident> program;
    int heldLog = -1;
    qint64 startTicks = -1;
    qint64 startSwitches = -1;
};

std::vector<IdleCase> idleCases(std::initializer_list<const char*> names)
{
    std::vector<IdleCase> cases;
    for (const char* name : names) {
        IdleCase c;
        c.name = name;
        c.phone = std::make_unique<BenchPhone>();
        cases.push_back(std::move(c));
    }
    return cases;
}

// Every case up, the log of writerClosed opened for writing and closed again
// once its watcher holds the read end (so reads see end of file), and the
// start-up work ended; false once the state has an error.
bool settle(benchmark::State& state, std::vector<IdleCase>& cases, const IdleCase& writerClosed)
{
    for (IdleCase& c : cases) {
        if (!waitUntilUp(*c.program)) {
            state.SkipWithError("velkor did not come up");
            return false;
        }
    }
    const QByteArray fifo = QFile::encodeName(writerClosed.phone->path(kmsg));
    const bool closed = waitFor([&] {
        const int fd = open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }, 15000);
    if (!closed) {
        state.SkipWithError("the watcher never opened the log FIFO");
        return false;
    }
    for (IdleCase& c : cases)
        c.program->waitUntilIdle(2000, 15000);
    return true;
}

// Each case still running after the window, then ended.
void end(benchmark::State& state, std::vector<IdleCase>& cases)
{
    for (IdleCase& c : cases) {
        if (!c.program->isRunning())
            state.SkipWithError("velkor ended while idle");
        c.program->stop();
        if (c.heldLog >= 0)
            close(c.heldLog);
    }
}

void idleTicks(benchmark::State& state)
{
    std::vector<IdleCase> cases = idleCases({"quiet", "missing", "unreadable", "writer_closed"});
    // The root user reads whatever the mode bits say, so a directory stands
    // for a log that cannot be read.
    bool ready = makeFifo(*cases[0].phone)
        && QDir().mkpath(cases[2].phone->path(kmsg)) && makeFifo(*cases[3].phone);
    cases[0].heldLog = open(QFile::encodeName(cases[0].phone->path(kmsg)).constData(), O_RDWR | O_CLOEXEC);
    ready = ready && cases[0].heldLog >= 0;
    if (!ready) {
        state.SkipWithError("cannot lay out the kernel logs");
        return;
    }
    for (IdleCase& c : cases)
        c.program = std::make_unique<Resident>(QStringLiteral(VELKOR_EXECUTABLE), environmentFor(*c.phone),
                                               c.phone->path(QStringLiteral("/velkor.log")));
    BenchPhone minimalPhone;
    Resident minimal(QStringLiteral(MINIMAL_WINDOW_EXECUTABLE), environmentFor(minimalPhone),
                     minimalPhone.path(QStringLiteral("/minimal.log")));

    for (auto _ : state) {
        if (!settle(state, cases, cases[3]))
            return;
        for (IdleCase& c : cases) {
            c.startTicks = c.program->cpuTicks();
            c.startSwitches = c.program->contextSwitches();
        }
        const qint64 minimalTicks = minimal.cpuTicks();
        const qint64 minimalSwitches = minimal.contextSwitches();
        QThread::sleep(idleSeconds);
        // Wake-ups tell a quiet program from one that polls too briefly to be
        // charged a tick in most windows.
        for (IdleCase& c : cases) {
            state.counters[c.name] = c.program->cpuTicks() - c.startTicks;
            state.counters[std::string(c.name) + "_wakeups"] = c.program->contextSwitches() - c.startSwitches;
        }
        state.counters["minimal"] = minimal.cpuTicks() - minimalTicks;
        state.counters["minimal_wakeups"] = minimal.contextSwitches() - minimalSwitches;
    }
    state.counters["seconds"] = idleSeconds;
    end(state, cases);
}

// --- 10: wake-ups of the watcher thread in every state of the kernel log ---

// Context switches of the program's chord watcher thread; -1 when there is none.
qint64 watcherSwitches(const Resident& program)
{
    return ThreadWakeups::count(program.pid(), "KeyMsgReader");
}

void watcherWakeups(benchmark::State& state)
{
    std::vector<IdleCase> cases
        = idleCases({"quiet", "writer_closed", "missing", "no_folder", "unreadable", "regular_file", "a_device"});
    const auto logOf = [&](int i) { return cases[size_t(i)].phone->path(kmsg); };
    bool ready = makeFifo(*cases[0].phone) && makeFifo(*cases[1].phone)
        && QDir().mkpath(cases[2].phone->path(QStringLiteral("/proc"))) && QDir().mkpath(logOf(4))
        && QDir().mkpath(cases[6].phone->path(QStringLiteral("/proc")))
        && QFile::link(QStringLiteral("/dev/zero"), logOf(6));
    cases[5].phone->writeFile(kmsg, keypadLine("801c"));
    cases[0].heldLog = open(QFile::encodeName(logOf(0)).constData(), O_RDWR | O_CLOEXEC);
    if (!ready || cases[0].heldLog < 0) {
        state.SkipWithError("cannot lay out the kernel logs");
        return;
    }
    for (IdleCase& c : cases)
        c.program = std::make_unique<Resident>(QStringLiteral(VELKOR_EXECUTABLE), environmentFor(*c.phone),
                                               c.phone->path(QStringLiteral("/velkor.log")));

    for (auto _ : state) {
        if (!settle(state, cases, cases[1]))
            return;
        for (IdleCase& c : cases)
            c.startSwitches = watcherSwitches(*c.program);
        QThread::sleep(idleSeconds);
        for (IdleCase& c : cases) {
            const qint64 now = watcherSwitches(*c.program);
            state.counters[c.name] = c.startSwitches < 0 || now < 0 ? -1 : now - c.startSwitches;
        }
    }
    state.counters["seconds"] = idleSeconds;
    end(state, cases);
}

// --- end of 10 ---

// --- 11: a refresh over registries at the size limit ---

qint64 statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

void registriesAtLimit(benchmark::State& state)
{
    BenchPhone full;
    full.fillRegistriesToLimit();
    const QByteArray table = "UID PID PPID C STIME TTY TIME CMD\n";
    full.setPsOutput(table);
    const QString fullRoot = full.root();
    BenchPhone plain;
    plain.installRegistries();
    plain.setPsOutput(table); // the later phone's ps stays first on PATH for both
    const QString plainRoot = plain.root();

    // The first refresh of this process is the one that sets its peak.
    const qint64 before = statusKb("VmRSS:");
    qputenv("EZX_ROOT", fullRoot.toLocal8Bit());
    PxApplicationList::getInstance()->refresh();
    const qint64 peak = statusKb("VmHWM:");
    const qsizetype entries = PxApplicationList::getInstance()->getTypeMap().size();
    Medians m;
    for (auto _ : state) {
        m = alternate(quick ? 5 : 21, [] {},
            [&] { qputenv("EZX_ROOT", fullRoot.toLocal8Bit()); PxApplicationList::getInstance()->refresh(); },
            [&] { qputenv("EZX_ROOT", plainRoot.toLocal8Bit()); PxApplicationList::getInstance()->refresh(); });
    }
    state.counters["velkor"] = m.a;
    state.counters["baseline"] = m.b;
    state.counters["peak_growth"] = before < 0 || peak < 0 ? -1 : double(peak - before) / 1024;
    state.counters["entries"] = double(entries);
    PxApplicationList::clear();
}

// --- end of 11 ---

// --- The window under floods and chords -----------------------------------

// A phone whose "ps" is the real one behind a wrapper that counts its runs and
// names each run's scan with an extra task "run<n>"; Velkor runs with the
// window trace on, its kernel log a quiet FIFO held open by us.
struct TracedVelkor
{
    BenchPhone phone;
    QString runsFile;
    int log = -1;
    std::unique_ptr<Resident> program;
    QString traceFile;

    // countRuns: ps behind the counting wrapper; otherwise the real ps.
    // timed: each print of the lists says when its paint ended.
    // display: an X display to show on, instead of offscreen; cpu >= 0: on
    // that CPU only.
    bool start(bool countRuns, bool timed = false, const QByteArray& display = QByteArray(), int cpu = -1)
    {
        phone.installCatalogue(20);
        if (!makeFifo(phone))
            return false;
        log = open(QFile::encodeName(phone.path(kmsg)).constData(), O_RDWR | O_CLOEXEC);
        const QString realPs = QStandardPaths::findExecutable(QStringLiteral("ps"));
        const QString bin = phone.path(QStringLiteral("/bench-bin"));
        runsFile = phone.path(QStringLiteral("/ps-runs"));
        QDir().mkpath(bin);
        QFile ps(bin + QStringLiteral("/ps"));
        if (log < 0 || realPs.isEmpty() || !ps.open(QIODevice::WriteOnly))
            return false;
        ps.write("#!/bin/sh\n"
                 "n=$(( $(cat '" + QFile::encodeName(runsFile) + "' 2>/dev/null | wc -l) + 1 ))\n"
                 "echo run >> '" + QFile::encodeName(runsFile) + "'\n"
                 "'" + QFile::encodeName(realPs) + "' \"$@\"\n"
                 "printf 'ezx 999999 1 0 05:00 ? 00:00:00 /bin/run%s\\n' \"$n\"\n");
        ps.close();
        ps.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = environmentFor(phone);
        if (countRuns)
            env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("VELKOR_TRACE_WINDOW"), timed ? QStringLiteral("timed") : QStringLiteral("1"));
        // stderr shares the file at its own offset: the offscreen platform's
        // warning on every raise() would write over the trace.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("default.warning=false"));
        if (!display.isEmpty()) {
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        traceFile = phone.path(QStringLiteral("/velkor.log"));
        // VELKOR_BENCH_VELKOR: another build of velkor to hold against this one.
        const QString velkor = qEnvironmentVariable("VELKOR_BENCH_VELKOR", QStringLiteral(VELKOR_EXECUTABLE));
        program = std::make_unique<Resident>(velkor, env, traceFile, QStringList(), cpu);
        return waitUntilUp(*program);
    }

    ~TracedVelkor()
    {
        program.reset();
        if (log >= 0)
            close(log);
    }

    int runs() const
    {
        QFile file(runsFile);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    // The trace's lines; Qt's warnings share the file.
    QByteArray trace() const
    {
        QFile file(traceFile);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        QByteArray lines;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("window ") || line.startsWith("page ") || line == "lists end")
                lines += line + '\n';
        return lines;
    }

    void send(const char* msg) const
    {
        QCopChannel::send("EZX/Application/" + QByteArray::number(program->pid()), msg, QByteArray(4, '\0'));
    }

    bool writeLog(const QByteArray& lines) const
    {
        return write(log, lines.constData(), size_t(lines.size())) == lines.size();
    }
};

// Shown, with the lists of the last scan printed after the last show.
bool showsLastScan(const QByteArray& trace, int runs)
{
    const qsizetype shown = trace.lastIndexOf("window shown\n");
    return trace.endsWith("lists end\n") && shown > trace.lastIndexOf("window hidden\n")
        && trace.mid(shown).contains("page 1: run" + QByteArray::number(runs) + " |");
}

void floodRefreshes(benchmark::State& state)
{
    TracedVelkor velkor;
    if (!velkor.start(true)) {
        state.SkipWithError("velkor did not come up");
        return;
    }
    for (auto _ : state) {
        const int before = velkor.runs();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 1000; ++i) {
            velkor.send("raise()");
            velkor.send("hide()");
        }
        velkor.send("raise()");
        const bool settled = waitFor([&] { return showsLastScan(velkor.trace(), velkor.runs()); }, 60000, 10);
        state.counters["seconds"] = timer.elapsed() / 1000.0;
        state.counters["refreshes"] = velkor.runs() - before;
        state.counters["fresh"] = settled ? 1 : 0;

    }
}

// The bytes the file has gained since offset.
QByteArray tail(const QString& path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return QByteArray();
    return file.readAll();
}

// How many lines the process table has now, header left out.
int processCount()
{
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-A"), QStringLiteral("-f")});
    ps.waitForFinished();
    return int(ps.readAllStandardOutput().count('\n')) - 1;
}

// The argument is the number of processes the table should hold: sleepers of
// our own make up what the machine lacks.
void chordToFreshLists(benchmark::State& state)
{
    TracedVelkor velkor;
    if (!velkor.start(false, true)) {
        state.SkipWithError("velkor did not come up");
        return;
    }
    const Sleepers crowd(qMax(0, int(state.range(0)) - processCount()));
    const QStringList psArgs{QStringLiteral("-A"), QStringLiteral("-f")};
    qint64 offset = 0;
    int round = 0;
    std::unique_ptr<QProcess> marker;
    const auto endMarker = [&] {
        if (marker) {
            marker->kill();
            marker->waitForFinished();
        }
        marker.reset();
    };
    bool ok = true;
    // Timed only to the paint; that the painted lists were this round's is
    // checked afterwards, untimed, and when the paint ended read from them.
    bool unchecked = false;
    qint64 paintedAtNs = 0;
    const auto checkPainted = [&] {
        if (!unchecked)
            return;
        unchecked = false;
        const QByteArray fresh = "page 1: fresh" + QByteArray::number(round) + " |";
        paintedAtNs = 0;
        ok = ok && waitFor([&] {
            const QByteArray more = tail(velkor.traceFile, offset);
            const qsizetype painted = more.indexOf("window painted\n");
            const qsizetype end = more.indexOf("lists end\n", painted);
            const qsizetype at = more.indexOf("painted at ", end);
            const qsizetype atEnd = more.indexOf('\n', at);
            if (painted < 0 || end < 0 || at < 0 || atEnd < 0 || more.indexOf(fresh, painted) < 0
                || more.indexOf(fresh, painted) > end)
                return false;
            paintedAtNs = more.mid(at + 11, atEnd - at - 11).toLongLong();
            return true;
        }, 15000, 2);
    };
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, QFile::encodeName(velkor.traceFile).constData(), IN_MODIFY) < 0) {
        state.SkipWithError("cannot watch the trace");
        return;
    }
    // Each ps's own run, Velkor's and the bare one, from the kernel's reports
    // (exec to exit). Taken out of both turns of a pair, what is left is what
    // each side spends around its ps: Velkor from the chord's line to its ps
    // and from its ps's end to the end of the paint (Velkor's own stamp: this
    // thread may be woken milliseconds late), the bare turn from starting ps
    // to its exec. Their difference is the cost beyond ps, free of ps's own
    // spread (larger than the goal here), as long as Velkor's ps runs as long
    // as a bare one: compared on a line of its own.
    const ExecWatch psRuns(QStandardPaths::findExecutable(QStringLiteral("ps")));
    qint64 chordNs = 0;
    qint64 bareNs = 0;
    QList<double> beyondOwnPs;  // before and after Velkor's ps, less the bare turn's start
    QList<double> beforePs;     // chord's line to Velkor's ps executing
    QList<double> afterPs;      // Velkor's ps ended to the paint seen
    QList<double> ownPs;        // Velkor's ps, its run
    QList<double> barePs;       // the bare ps, its run
    QList<double> bareStart;    // the bare turn: starting ps to its exec
    const auto noteRuns = [&] {
        ExecWatch::Run own;
        ExecWatch::Run bare;
        if (!psRuns.isWatching() || !psRuns.waitForRun(chordNs, 2000, &own)
            || !psRuns.waitForRun(bareNs, 2000, &bare) || paintedAtNs < own.endNs)
            return;
        beyondOwnPs.append((own.startNs - chordNs) / 1e6 + (paintedAtNs - own.endNs) / 1e6
                           - (bare.startNs - bareNs) / 1e6);
        beforePs.append((own.startNs - chordNs) / 1e6);
        afterPs.append((paintedAtNs - own.endNs) / 1e6);
        bareStart.append((bare.startNs - bareNs) / 1e6);
        ownPs.append(own.ms());
        barePs.append(bare.ms());
    };
    // A pair's runs are looked up once both of its turns are over and its
    // paint has been checked; the first pair only warms up, as in
    // alternateSamples().
    int turns = 0;
    bool pairOver = false;
    const auto pairDone = [&] {
        if (++turns % 2 == 0 && turns > 2)
            pairOver = true;
    };
    const auto notePair = [&] {
        checkPainted();
        if (pairOver)
            noteRuns();
        pairOver = false;
    };
    Samples samples;
    for (auto _ : state) {
        // A few milliseconds against a ps that varies by more: twice the rounds.
        samples = alternateSamples(
            rounds * 2,
            [&] {
                notePair();
                // Hidden, every line so far seen, and a new task in the table
                // that only a scan made after this point can list.
                velkor.send("hide()");
                ok = ok && waitFor([&] {
                    const QByteArray t = velkor.trace();
                    return t.isEmpty() || t.endsWith("window hidden\n");
                }, 15000, 2);
                endMarker();
                marker = std::make_unique<QProcess>();
                marker->start(QStringLiteral("bash"),
                              {QStringLiteral("-c"), QStringLiteral("exec -a fresh%1 sleep 1000").arg(++round)});
                ok = ok && marker->waitForStarted() && velkor.writeLog(keypadLine("801c"));
                QThread::msleep(50);
                offset = QFileInfo(velkor.traceFile).size();
            },
            [&] {
                chordNs = ExecWatch::monotonicNs();
                ok = ok && velkor.writeLog(keypadLine("800b"));
                QElapsedTimer limit;
                limit.start();
                // Woken by each write to the trace, and reading only what is
                // new: polling it, or reading it whole each time, would take
                // time from the Velkor it waits for.
                QFile trace(velkor.traceFile);
                ok = ok && trace.open(QIODevice::ReadOnly) && trace.seek(offset);
                QByteArray seen;
                // The lists follow the paint at once: a piece at a time, so
                // that their lines do not hold up finding it.
                while (ok) {
                    const QByteArray piece = trace.read(4096);
                    seen += piece;
                    if (seen.indexOf("window painted\n") >= 0)
                        break;
                    if (limit.elapsed() > 15000) {
                        ok = false;
                        break;
                    }
                    if (piece.size() == 4096)
                        continue;
                    pollfd written = {watch, POLLIN, 0};
                    if (poll(&written, 1, 100) > 0) {
                        char events[4096];
                        [[maybe_unused]] const ssize_t n = read(watch, events, sizeof events);
                    }
                }
                unchecked = true;
                pairDone();
            },
            [&] {
                bareNs = ExecWatch::monotonicNs();
                QProcess ps;
                ps.setStandardInputFile(QProcess::nullDevice());
                ps.setStandardErrorFile(QProcess::nullDevice());
                ps.start(QStringLiteral("ps"), psArgs);
                ps.waitForFinished();
                ps.readAllStandardOutput();
                pairDone();
            });
        notePair();
    }
    const Medians m = samples.medians();
    const Excess extra = excess(samples);
    state.counters["velkor"] = m.a;
    state.counters["baseline"] = m.b;
    state.counters["extra"] = extra.median;
    state.counters["extra_low"] = extra.low;
    state.counters["extra_high"] = extra.high;
    state.counters["rounds"] = double(samples.a.size());
    if (!beyondOwnPs.isEmpty()) {
        const auto quartiles = [](QList<double> d) {
            std::sort(d.begin(), d.end());
            return std::pair(d.at(d.size() / 4), d.at((d.size() * 3) / 4));
        };
        const auto [low, high] = quartiles(beyondOwnPs);
        state.counters["beyond_own_ps"] = median(beyondOwnPs);
        state.counters["beyond_own_ps_low"] = low;
        state.counters["beyond_own_ps_high"] = high;
        state.counters["before_ps"] = median(beforePs);
        state.counters["after_ps"] = median(afterPs);
        state.counters["own_ps"] = median(ownPs);
        state.counters["bare_ps"] = median(barePs);
        state.counters["bare_start"] = median(bareStart);
        state.counters["ps_rounds"] = double(beyondOwnPs.size());
    }
    close(watch);
    endMarker();
    if (!ok)
        state.SkipWithError("the chord did not bring fresh lists");
    state.counters["count"] = processCount();
}

// --- 8 on a real X display: the chord's wait as the screen shows it ------

// Xvfb with the phone's screen under the phone's window manager (matchbox);
// both ended with the object.
struct PhoneDisplay
{
    QProcess server;
    QProcess windowManager;
    QByteArray name;

    bool start()
    {
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                              QStringLiteral("-screen"), QStringLiteral("0"),
                                              QStringLiteral("240x400x24")});
        if (!server.waitForStarted() || !server.waitForReadyRead(20000))
            return false;
        name = ':' + server.readLine().trimmed();
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.setStandardErrorFile(QProcess::nullDevice());
        windowManager.start(QStringLiteral("matchbox-window-manager"),
                            {QStringLiteral("-display"), QString::fromLatin1(name),
                             QStringLiteral("-use_titlebar"), QStringLiteral("no")});
        return name.size() > 1 && windowManager.waitForStarted();
    }

    ~PhoneDisplay()
    {
        for (QProcess* p : {&windowManager, &server}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
};

// A process that holds its own application channel, so that Velkor lists it
// on page 0, the page on view: each show's marker, its pid new each time.
struct Marker
{
    QProcess process;

    bool start()
    {
        process.start(QStringLiteral(VELKOR_CHANNEL_HOLDER), QStringList());
        return process.waitForStarted() && process.waitForReadyRead(10000)
            && process.readLine().startsWith("ready");
    }

    ~Marker()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// The frames of one window from `from` on, until nothing more is drawn for
// quietMs; its settled contents, and when they first reached the screen.
struct Settled
{
    QByteArray last;
    qint64 firstNs = 0; // 0: never among the frames seen
    int equalTo = 0;    // frames equal to the given earlier contents
};

Settled settle(ScreenFrames& screen, quint32 window, QList<ScreenFrames::Frame>& frames,
               const QByteArray& earlier, int quietMs = 120)
{
    do {
        frames += screen.take();
    } while (screen.waitForFrame(quietMs));
    frames += screen.take();
    Settled out;
    out.last = screen.grabNow(window);
    for (const ScreenFrames::Frame& frame : frames) {
        if (frame.window != window)
            continue;
        if (!out.firstNs && frame.hash == out.last)
            out.firstNs = frame.ns;
        if (!out.firstNs && !earlier.isEmpty() && frame.hash == earlier)
            ++out.equalTo;
    }
    return out;
}

QList<double> sorted(QList<double> d)
{
    std::sort(d.begin(), d.end());
    return d;
}

void setCounters(benchmark::State& state, const char* name, const QList<double>& values)
{
    if (values.isEmpty())
        return;
    const QList<double> d = sorted(values);
    state.counters[name] = median(d);
    state.counters[std::string(name) + "_low"] = d.at(d.size() / 4);
    state.counters[std::string(name) + "_high"] = d.at((d.size() * 3) / 4);
}

// The argument is the number of processes; the second 1 for one core: Velkor,
// the plain program and every ps on one CPU, the benchmark's threads on the
// others. Three turns a round, in turns of order: Velkor on the chord, a bare
// ps, and the plain program on the chord. Each wait ends as the screen shows
// the fresh lists: the first frame, among those the X server reported drawn
// into the window, that equals what the window settles on (a new marker on
// page 0 for Velkor; for the plain program ps's own line at the end).
void chordToScreen(benchmark::State& state)
{
    const bool oneCore = state.range(1) != 0;
    PhoneDisplay display;
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("matchbox-window-manager")).isEmpty() || !display.start()) {
        state.SkipWithError("needs Xvfb and matchbox-window-manager");
        return;
    }
    int cpu = -1;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    if (oneCore) {
        for (int c = CPU_SETSIZE - 1; c >= 0 && cpu < 0; --c)
            if (CPU_ISSET(c, &allowed))
                cpu = c;
        cpu_set_t others = allowed;
        CPU_CLR(cpu, &others);
        if (CPU_COUNT(&others) == 0) {
            state.SkipWithError("needs two CPUs");
            return;
        }
        // The threads made from here on (the watchers) keep off Velkor's CPU.
        sched_setaffinity(0, sizeof others, &others);
    }
    TracedVelkor velkor;
    if (!velkor.start(false, true, display.name, cpu)) {
        state.SkipWithError("velkor did not come up");
        return;
    }
    const Sleepers crowd(qMax(0, int(state.range(0)) - processCount()));
    BenchPhone plainPhone;
    const QString plainLog = plainPhone.path(QStringLiteral("/plain-kmsg"));
    if (mkfifo(QFile::encodeName(plainLog).constData(), 0600) != 0) {
        state.SkipWithError("cannot make the plain program's FIFO");
        return;
    }
    const int plainFifo = open(QFile::encodeName(plainLog).constData(), O_RDWR | O_CLOEXEC);
    QProcessEnvironment plainEnv = QProcessEnvironment::systemEnvironment();
    plainEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name));
    plainEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString plainOut = plainPhone.path(QStringLiteral("/plain.log"));
    Resident plain(QStringLiteral(PLAIN_TASK_LIST_EXECUTABLE), plainEnv, plainOut, {plainLog}, cpu);
    const auto writePlain = [&](const QByteArray& lines) {
        return write(plainFifo, lines.constData(), size_t(lines.size())) == lines.size();
    };
    const auto plainListed = [&] {
        QFile file(plainOut);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("listed ")) : 0;
    };

    ScreenFrames screen(display.name, true);
    const ExecWatch psRuns(QStandardPaths::findExecutable(QStringLiteral("ps")));
    bool ok = screen.isOpen() && plainFifo >= 0;
    // Both windows exist once shown: a show of each first, then watched.
    ok = ok && velkor.writeLog(keypadLine("801c") + keypadLine("800b"))
        && waitFor([&] { return velkor.trace().contains("lists end\n"); }, 15000, 5)
        && writePlain(keypadLine("801c") + keypadLine("800b")) && waitFor([&] { return plainListed() >= 1; }, 15000, 5);
    quint32 velkorWindow = 0;
    quint32 plainWindow = 0;
    ok = ok && waitFor([&] {
        velkorWindow = velkorWindow ? velkorWindow : screen.findWindow(velkor.program->pid(), "Velkor");
        plainWindow = plainWindow ? plainWindow : screen.findWindow(plain.pid(), "Plain task list");
        return velkorWindow && plainWindow;
    }, 15000, 20);
    ok = ok && screen.watch(velkorWindow) && screen.watch(plainWindow);
    if (!ok) {
        state.SkipWithError("the windows did not come up on the display");
        return;
    }

    QList<double> velkorWait, bareWait, plainWait, velkorExtra, plainExtra, psStart, stampToPixels;
    QList<double> velkorBeyond, plainBeyond, ownPs, barePs, bareStart, afterPs;
    int oldFrames = 0;
    int missed = 0;
    QByteArray velkorLast;
    std::unique_ptr<Marker> marker;
    const QStringList psArgs{QStringLiteral("-A"), QStringLiteral("-f")};

    // A turn's wait in ms (negative when it failed), and what it spent
    // around its own ps: before ps's exec and after its exit, from the
    // kernel's reports (negative when they did not come).
    struct Turn
    {
        double wait = -1;
        double around = -1;
        double ps = -1;
        double start = -1;
    };
    const auto around = [&](qint64 chordNs, qint64 screenNs, Turn& turn) {
        ExecWatch::Run run;
        if (!psRuns.isWatching() || !psRuns.waitForRun(chordNs, 2000, &run) || screenNs < run.endNs)
            return;
        turn.start = (run.startNs - chordNs) / 1e6;
        turn.around = turn.start + (screenNs - run.endNs) / 1e6;
        turn.ps = run.ms();
    };
    const auto velkorTurn = [&]() -> Turn {
        Turn turn;
        velkor.send("hide()");
        if (!waitFor([&] { return velkor.trace().endsWith("window hidden\n"); }, 15000, 2))
            return turn;
        marker.reset();
        marker = std::make_unique<Marker>();
        if (!marker->start() || !velkor.writeLog(keypadLine("801c")))
            return turn;
        QThread::msleep(50);
        const qint64 offset = QFileInfo(velkor.traceFile).size();
        screen.take();
        const qint64 chordNs = ExecWatch::monotonicNs();
        if (!velkor.writeLog(keypadLine("800b")))
            return turn;
        // The lists that name this turn's marker, and when their paint ended.
        const QByteArray fresh = "| PID: " + QByteArray::number(marker->process.processId()) + '\n';
        qint64 paintedAtNs = 0;
        const bool painted = waitFor([&] {
            const QByteArray more = tail(velkor.traceFile, offset);
            const qsizetype at = more.indexOf("painted at ");
            const qsizetype atEnd = more.indexOf('\n', at);
            if (at < 0 || atEnd < 0 || !more.left(at).contains(fresh))
                return false;
            paintedAtNs = more.mid(at + 11, atEnd - at - 11).toLongLong();
            return true;
        }, 15000, 2);
        QList<ScreenFrames::Frame> frames;
        const Settled shown = settle(screen, velkorWindow, frames, velkorLast);
        velkorLast = shown.last;
        oldFrames += shown.equalTo;
        if (!painted || !shown.firstNs)
            return turn;
        stampToPixels.append((shown.firstNs - paintedAtNs) / 1e6);
        turn.wait = (shown.firstNs - chordNs) / 1e6;
        around(chordNs, shown.firstNs, turn);
        return turn;
    };
    const auto bareTurn = [&]() -> Turn {
        Turn turn;
        QProcess ps;
        ps.setStandardInputFile(QProcess::nullDevice());
        ps.setStandardErrorFile(QProcess::nullDevice());
        ps.setChildProcessModifier([cpu] {
            if (cpu >= 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
            }
        });
        const qint64 startNs = ExecWatch::monotonicNs();
        ps.start(QStringLiteral("ps"), psArgs);
        ps.waitForFinished();
        const qint64 endNs = ExecWatch::monotonicNs();
        ps.readAllStandardOutput();
        turn.wait = (endNs - startNs) / 1e6;
        ExecWatch::Run run;
        if (psRuns.isWatching() && psRuns.waitForRun(startNs, 2000, &run)) {
            turn.start = (run.startNs - startNs) / 1e6;
            turn.around = turn.start;
            turn.ps = run.ms();
        }
        return turn;
    };
    const auto plainTurn = [&]() -> Turn {
        Turn turn;
        if (!writePlain(keypadLine("8021")))
            return turn;
        // Hidden once its window can no longer be read from the screen.
        if (!waitFor([&] { return screen.grabNow(plainWindow).isEmpty(); }, 15000, 2))
            return turn;
        const int listed = plainListed();
        if (!writePlain(keypadLine("801c")))
            return turn;
        QThread::msleep(50);
        screen.take();
        const qint64 chordNs = ExecWatch::monotonicNs();
        if (!writePlain(keypadLine("800b")) || !waitFor([&] { return plainListed() > listed; }, 15000, 2))
            return turn;
        QList<ScreenFrames::Frame> frames;
        const Settled shown = settle(screen, plainWindow, frames, QByteArray());
        if (!shown.firstNs)
            return turn;
        turn.wait = (shown.firstNs - chordNs) / 1e6;
        around(chordNs, shown.firstNs, turn);
        return turn;
    };

    for (auto _ : state) {
        const int total = (quick ? rounds : rounds * 2) + 1;
        for (int round = 0; round < total && ok; ++round) {
            Turn v, b, p;
            // Each of the three goes first, second and third in turn.
            for (int turn = 0; turn < 3; ++turn) {
                switch ((round + turn) % 3) {
                case 0: v = velkorTurn(); break;
                case 1: b = bareTurn(); break;
                default: p = plainTurn(); break;
                }
            }
            if (round == 0)
                continue; // warms up
            if (v.wait < 0 || p.wait < 0 || b.wait < 0) {
                ++missed;
                continue;
            }
            velkorWait.append(v.wait);
            bareWait.append(b.wait);
            plainWait.append(p.wait);
            velkorExtra.append(v.wait - b.wait);
            plainExtra.append(p.wait - b.wait);
            if (v.around >= 0 && p.around >= 0 && b.around >= 0) {
                velkorBeyond.append(v.around - b.around);
                plainBeyond.append(p.around - b.around);
                psStart.append(v.start);
                afterPs.append(v.around - v.start);
                bareStart.append(b.start);
                ownPs.append(v.ps);
                barePs.append(b.ps);
            }
        }
    }
    if (!ok || velkorWait.size() < 3) {
        state.SkipWithError("the chord did not bring fresh lists to the screen");
        return;
    }
    state.counters["velkor"] = median(velkorWait);
    state.counters["baseline"] = median(bareWait);
    state.counters["plain"] = median(plainWait);
    setCounters(state, "velkor_all", velkorWait);
    setCounters(state, "bare_all", bareWait);
    setCounters(state, "plain_all", plainWait);
    setCounters(state, "extra", velkorExtra);
    setCounters(state, "plain_extra", plainExtra);
    setCounters(state, "beyond", velkorBeyond);
    setCounters(state, "plain_beyond", plainBeyond);
    setCounters(state, "ps_start", psStart);
    setCounters(state, "after_ps", afterPs);
    setCounters(state, "bare_start", bareStart);
    setCounters(state, "own_ps", ownPs);
    setCounters(state, "bare_ps", barePs);
    setCounters(state, "stamp_to_pixels", stampToPixels);
    state.counters["ps_rounds"] = double(velkorBeyond.size());
    state.counters["old_frames"] = oldFrames;
    state.counters["missed"] = missed;
    state.counters["rounds"] = double(velkorWait.size());
    state.counters["one_core"] = oneCore ? 1 : 0;
    state.counters["count"] = processCount();
    close(plainFifo);
}

} // namespace

int main(int argc, char** argv)
{
    if (!takeArguments(argc, argv, quick))
        return 2;
    if (quick) {
        idleSeconds = 5;
        rounds = 7;
    }
    QCoreApplication app(argc, argv);

    const auto once = [](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    once(benchmark::RegisterBenchmark("memory_after_refresh", memoryAfterRefresh)->Arg(1000));
    once(benchmark::RegisterBenchmark("memory_per_record", memoryPerRecord)->Arg(1000)->Arg(0));
    once(benchmark::RegisterBenchmark("idle_ticks", idleTicks));
    once(benchmark::RegisterBenchmark("watcher_wakeups", watcherWakeups));
    once(benchmark::RegisterBenchmark("registries_at_limit", registriesAtLimit));
    once(benchmark::RegisterBenchmark("flood_refreshes", floodRefreshes));
    once(benchmark::RegisterBenchmark("chord_to_fresh_lists", chordToFreshLists)->Arg(200)->Arg(1200)->Arg(5000));
    once(benchmark::RegisterBenchmark("chord_to_screen", chordToScreen)
             ->Args({200, 0})->Args({1200, 0})->Args({5000, 0})->Args({200, 1})->Args({1200, 1}));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
