// The process scan, timed against what it cannot avoid: running ps.
//   1. refresh() against the bare "ps -A -f" it runs, on the machine as it is
//      and with 1000 extra sleeping processes; with --processes=N,M... instead
//      at tables of N, M... processes, sleepers of its own making up what the
//      machine lacks (refresh_vs_ps_at; for a pid namespace of its own).
//   2. Cost per record on synthetic process tables, half of them registered;
//      a one-line table gives the fixed cost to take off (catalogue, the bus
//      snapshot that the first isRegistered() of a pass takes).
//   3. the scan's channel check (ownerProcess()) for every process of one scan
//      against one ListNames.
//   4. What telling a listed process from a newcomer at its pid costs: per
//      refresh (one start-time read, of ps itself) and per action (the
//      record's start time, and the bus asked who owns its channel), against
//      the bare ps.
// Each benchmark runs once and reports its medians as counters: velkor,
// baseline (ms), ratio, and the number of processes or lines. --quick takes
// fewer rounds.

#include "BenchArguments.h"
#include "BenchPhone.h"
#include "Sleepers.h"
#include "Timing.h"

#include "ProcessIdentity.h"
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "QCopOwner.h"
#include "ZApplication.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int rounds = 21;

// The same way refresh() runs ps: its output read in full, stderr dropped.
QByteArray runPs()
{
    QProcess ps;
    ps.setProcessChannelMode(QProcess::SeparateChannels);
    ps.setStandardInputFile(QProcess::nullDevice());
    ps.setStandardErrorFile(QProcess::nullDevice());
    ps.start(QStringLiteral("ps"), {QStringLiteral("-A"), QStringLiteral("-f")});
    if (!ps.waitForStarted())
        return QByteArray();
    ps.waitForFinished();
    return ps.readAllStandardOutput();
}

qsizetype processLines(const QByteArray& psOutput)
{
    return psOutput.count('\n') - 1;
}

// A pass of the event loop, as between two activations of the window: the
// bus snapshot behind isRegistered() is taken afresh after it.
void nextPass()
{
    QCoreApplication::processEvents();
}

void refresh()
{
    PxApplicationList::getInstance()->refresh();
}

void reportRatio(benchmark::State& state, const Medians& m, double count)
{
    state.counters["velkor"] = m.a;
    state.counters["baseline"] = m.b;
    state.counters["ratio"] = m.ratio();
    state.counters["count"] = count;
}

// refresh() against a bare ps with `extra` sleeping processes of our own
// added to the table.
void refreshWithSleepers(benchmark::State& state, int extra)
{
    const auto sleepers = std::make_unique<Sleepers>(extra);
    if (sleepers->pids().size() != extra) {
        state.SkipWithError("could not start the sleeping processes");
        return;
    }
    // The goal has a narrow margin on a noisy machine: twice the rounds.
    Medians m;
    for (auto _ : state)
        m = alternate(rounds * 2, nextPass, refresh, runPs);
    reportRatio(state, m, processLines(runPs()));
    PxApplicationList::clear();
}

// The argument is the number of processes to add to the table.
void refreshVsPs(benchmark::State& state)
{
    refreshWithSleepers(state, static_cast<int>(state.range(0)));
}

// The argument is the number of processes the table should hold.
void refreshVsPsAt(benchmark::State& state)
{
    refreshWithSleepers(state, qMax(0, int(state.range(0) - processLines(runPs()))));
}

// A process table of the given length: even lines are installed or unlisted
// applications, odd lines daemons and kernel threads. Only a channel held by
// the line's own process makes an application: the applications' lines all
// carry this process's pid, and the caller holds its channel.
QByteArray syntheticTable(int lines, const QStringList& installed, int& applications)
{
    QByteArray table = "UID          PID    PPID  C STIME TTY          TIME CMD\n";
    applications = 0;
    for (int i = 0; i < lines; ++i) {
        int pid = 100000 + i;
        QByteArray command;
        if (i % 2 == 0) {
            const int k = i / 2;
            command = k % 5 == 4 ? "/opt/unlisted/app" + QByteArray::number(k) + " --flag"
                                 : installed.at(k % installed.size()).toLocal8Bit();
            pid = int(QCoreApplication::applicationPid());
            ++applications;
        } else if (i % 4 == 1) {
            command = "/usr/sbin/daemon" + QByteArray::number(i) + " -f  --config /etc/d.conf";
        } else {
            command = "[kworker/" + QByteArray::number(i % 16) + ":" + QByteArray::number(i) + "]";
        }
        table += "root      " + QByteArray::number(pid).rightJustified(7) + "       1  0 05:00 ?        00:00:00 "
            + command + '\n';
    }
    return table;
}

void costPerRecord(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    BenchPhone phone;
    const QStringList installed = phone.installCatalogue(20);
    int applications = 0;
    phone.setPsOutput(syntheticTable(lines, installed, applications));
    const QCopChannel own(ZApplication::applicationChannel(QCoreApplication::applicationPid()));

    // Small tables are cheap and noisier: more rounds.
    const int tableRounds = lines <= 200 ? rounds * 6 : lines <= 1000 ? rounds * 3 : rounds;
    Medians m;
    for (auto _ : state)
        m = alternate(tableRounds, nextPass, refresh, runPs);
    const int widgets = static_cast<int>(PxApplicationList::getInstance()->getWidgetList().size());
    if (widgets != applications)
        state.SkipWithError("registered channels were not seen by the scan");
    state.counters["velkor"] = m.a;
    state.counters["baseline"] = m.b;
    state.counters["count"] = lines;
    PxApplicationList::clear();
}

QDBusMessage listNames()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    return QDBusConnection::sessionBus().call(call);
}

void isRegisteredVsListNames(benchmark::State& state)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("no session bus");
        return;
    }
    const auto sleepers = std::make_unique<Sleepers>(static_cast<int>(state.range(0)));
    // Half the sleepers own a channel, so the snapshot has real weight.
    std::vector<std::unique_ptr<QCopChannel>> registered;
    for (qsizetype i = 0; i < sleepers->pids().size(); i += 2)
        registered.push_back(
            std::make_unique<QCopChannel>(ZApplication::applicationChannel(sleepers->pids().at(i))));

    // The channel of every process of one scan, named as the records name them.
    QList<QByteArray> channels;
    const QList<QByteArray> lines = runPs().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() > 1)
            channels.append(ZApplication::applicationChannel(fields.at(1).toLongLong()));
    }

    int seen = 0;
    const auto askAll = [&] {
        seen = 0;
        for (const QByteArray& channel : channels)
            seen += QCopChannel::ownerProcess(channel) > 0; // what the scan asks
    };
    bool replied = true;
    const auto oneListNames = [&] {
        const QDBusMessage reply = listNames();
        replied = replied && reply.type() == QDBusMessage::ReplyMessage
            && !reply.arguments().isEmpty() && !reply.arguments().constFirst().toStringList().isEmpty();
    };
    Medians m;
    for (auto _ : state)
        m = alternate(rounds * 5, nextPass, askAll, oneListNames);
    if (!replied || seen != static_cast<int>(registered.size()))
        state.SkipWithError("ListNames failed or registrations went unseen");
    reportRatio(state, m, channels.size());
    state.counters["registered"] = seen;
}

void identityCheckVsPs(benchmark::State& state)
{
    const qint64 self = QCoreApplication::applicationPid();
    const QByteArray channel = ZApplication::applicationChannel(self);
    QCopChannel own(channel);
    const qint64 mark = ProcessIdentity::startTime(self) + 1;
    bool sound = true;
    const auto perRefresh = [&] { sound = sound && ProcessIdentity::startTime(self) >= 0; };
    const auto perAction = [&] {
        sound = sound && ProcessIdentity::startedBefore(self, mark)
            && QCopOwner::of(channel).processId() == self;
    };
    Medians refreshCheck;
    Medians actionCheck;
    for (auto _ : state) {
        refreshCheck = alternate(rounds * 5, nextPass, perRefresh, runPs);
        actionCheck = alternate(rounds * 5, nextPass, perAction, runPs);
    }
    if (!sound)
        state.SkipWithError("the checks failed on this very process");
    reportRatio(state, refreshCheck, processLines(runPs()));
    state.counters["action"] = actionCheck.a;
}

} // namespace

int main(int argc, char** argv)
{
    // Our own "--processes=N,M...", taken out before the rest is handed on.
    QList<int> tables;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--processes=", 12) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        for (const QByteArray& n : QByteArray(argv[i] + 12).split(',')) {
            bool ok = false;
            tables << n.toInt(&ok);
            if (!ok || tables.constLast() <= 0) {
                std::fprintf(stderr, "bench_refresh: --processes takes numbers above 0, such as 200,1200\n");
                return 2;
            }
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    bool quick = false;
    if (!takeArguments(argc, argv, quick))
        return 2;
    if (quick)
        rounds = 5;

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const auto once = [](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    if (tables.isEmpty()) {
        once(benchmark::RegisterBenchmark("refresh_vs_ps", refreshVsPs)->Arg(0)->Arg(1000));
    } else {
        auto* at = benchmark::RegisterBenchmark("refresh_vs_ps_at", refreshVsPsAt);
        for (const int n : tables)
            at->Arg(n);
        once(at);
    }
    once(benchmark::RegisterBenchmark("cost_per_record", costPerRecord)->Arg(1)->Arg(200)->Arg(1000)->Arg(5000));
    once(benchmark::RegisterBenchmark("isRegistered_vs_ListNames", isRegisteredVsListNames)->Arg(1000));
    once(benchmark::RegisterBenchmark("identity_check_vs_ps", identityCheckVsPs));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
