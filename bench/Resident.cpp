/*
 * Starts one program through QProcess and measures it from outside, by reading its /proc files
 * afresh on each call. Two helpers carry most of the parsing: one reads a whole file, the other
 * picks a number off a "key:" line. The measuring methods check isRunning() first, because the pid
 * that builds their paths is only meaningful while the program runs. Destruction ends the program
 * through the same path as an explicit stop().
 */
#include "Resident.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sched.h>
#include <sys/prctl.h>

namespace {

// An empty result stands for a file that could not be opened, as when the process is gone;
// kbField() then finds no key and gives -1.
QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The number on the line "key:   123 kB" of a /proc status-like file.
qint64 kbField(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n')) {
        // The colon is part of the match, so "Pss" does not stop at a longer key such as
        // "Pss_Anon:".
        if (!line.startsWith(key + ':'))
            continue;
        // For "VmRSS:   5120 kB" this leaves "5120" and "kB", and the first part gives 5120.
        const QList<QByteArray> parts = line.mid(key.size() + 1).simplified().split(' ');
        bool ok = false;
        const qint64 kb = parts.value(0).toLongLong(&ok);
        return ok ? kb : -1;
    }
    return -1;
}

} // namespace

Resident::Resident(const QString& program, const QProcessEnvironment& environment,
                   const QString& logFile, const QStringList& arguments, int cpu)
{
    process.setProcessEnvironment(environment);
    // Should the benchmark itself be killed, its residents go too.
    process.setChildProcessModifier([cpu] {
        // This runs in the child between fork and exec; the death signal and the CPU mask both
        // survive the exec, and later children inherit the mask.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
    });
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(logFile);
    // Append keeps this second opening of the log from truncating what stdout already opened.
    process.setStandardErrorFile(logFile, QIODevice::Append);
    process.start(program, arguments);
    // A failed start is not reported here; it shows as isRunning() being false and as -1 from the
    // counters.
    process.waitForStarted();
}

Resident::~Resident()
{
    stop();
}

qint64 Resident::cpuTicks() const
{
    if (!isRunning())
        return -1;
    // (2) comm may hold spaces and ")", so fields are counted after the last ")":
    // (3) state is the first, (14) utime the twelfth, (15) stime the thirteenth.
    const QByteArray stat = readProcFile(pid(), "stat");
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(end + 1).simplified().split(' ');
    if (fields.size() < 13)
        return -1;
    // An index is the proc field number less 3: utime 14 is at 11, stime 15 at 12, hence the 13
    // fields required above.
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

qint64 Resident::contextSwitches() const
{
    if (!isRunning())
        return -1;
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid()));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        // A thread may end between the listing and this open; it is skipped, not treated as an
        // error.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        // A key that is absent yields -1, which the clamp to 0 keeps out of the sum.
        for (const char* key : {"voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"})
            total += qMax<qint64>(0, kbField(text, key));
    }
    return total;
}

qint64 Resident::rssKb() const
{
    return isRunning() ? kbField(readProcFile(pid(), "status"), "VmRSS") : -1;
}

qint64 Resident::peakKb() const
{
    return isRunning() ? kbField(readProcFile(pid(), "status"), "VmHWM") : -1;
}

qint64 Resident::pssKb() const
{
    return isRunning() ? kbField(readProcFile(pid(), "smaps_rollup"), "Pss") : -1;
}

bool Resident::hasChild(const QByteArray& comm) const
{
    if (!isRunning())
        return false;
    // The kernel lists a child under the thread that created it, so every thread's list is
    // searched. It cuts comm to 15 characters, so a longer name never matches.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid()));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : children.readAll().simplified().split(' '))
            if (!child.isEmpty() && readProcFile(child.toLongLong(), "comm").trimmed() == comm)
                return true;
    }
    return false;
}

bool Resident::waitUntilIdle(int quietMs, int timeoutMs) const
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    qint64 last = cpuTicks();
    while (total.elapsed() < timeoutMs) {
        QThread::msleep(50);
        const qint64 now = cpuTicks();
        if (now < 0)
            return false;
        // Any movement starts the quiet period over; with quietMs 1000, a tick seen after 900 ms
        // means another full second of waiting.
        if (now != last) {
            last = now;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            return true;
        }
    }
    return false;
}

void Resident::stop()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit stop().
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        // Waiting again after the kill is what reaps the process.
        process.waitForFinished();
    }
}
