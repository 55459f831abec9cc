#ifndef RESIDENT_H
#define RESIDENT_H

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One resident program that a benchmark starts, watches through /proc and
// ends: asked to quit with SIGTERM, killed if it does not, and always reaped.
class Resident
{
public:
    // cpu >= 0: the program, and everything it starts, runs on that CPU only.
    Resident(const QString& program, const QProcessEnvironment& environment,
             const QString& logFile, const QStringList& arguments = {}, int cpu = -1);
    ~Resident();

    Resident(const Resident&) = delete;
    Resident& operator=(const Resident&) = delete;

    bool isRunning() const { return process.state() == QProcess::Running; }
    qint64 pid() const { return process.processId(); }

    // utime + stime of every thread so far, in clock ticks; -1 once gone.
    qint64 cpuTicks() const;
    // Context switches of every thread so far: each is a wake-up; -1 once gone.
    qint64 contextSwitches() const;
    // Kilobytes resident (VmRSS) and proportional set size (Pss); -1 once gone.
    qint64 rssKb() const;
    qint64 pssKb() const;
    // Kilobytes resident at most so far (VmHWM); -1 once gone.
    qint64 peakKb() const;
    // Whether a child of ours runs this program right now.
    bool hasChild(const QByteArray& comm) const;

    // Blocks until cpuTicks() has not moved for quietMs, or timeoutMs passed.
    bool waitUntilIdle(int quietMs, int timeoutMs) const;

    void stop();

private:
    QProcess process;
};

#endif
