#ifndef EXECWATCH_H
#define EXECWATCH_H

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// When each run of one program began and ended, to some microseconds,
// without touching the processes that run it: the kernel reports (fanotify)
// the program's file executed, and closed by the process that ran it as it
// exits, each with that process's pid. Runs by processes outside our pid
// namespace come without a pid and are left out, so another user of the
// machine running the same program does not count. A thread of its own takes
// the reports, so they are stamped when they come, whatever the benchmark's
// own thread is doing; it does not sleep between them (a CPU woken from idle
// may take a millisecond or more to run it, which would move the stamps by
// as much), so it uses a CPU for as long as it watches. Needs CAP_SYS_ADMIN.
class ExecWatch : public QThread
{
public:
    explicit ExecWatch(const QString& program);
    ~ExecWatch() override;

    bool isWatching() const { return watching; }

    struct Run
    {
        qint64 pid = 0;
        qint64 startNs = 0; // CLOCK_MONOTONIC, as monotonicNs()
        qint64 endNs = 0;
        double ms() const { return (endNs - startNs) / 1e6; }
    };
    // Blocks until a run that began at or after sinceNs has ended, or
    // timeoutMs has passed; the first such run.
    bool waitForRun(qint64 sinceNs, int timeoutMs, Run* run) const;

    static qint64 monotonicNs();

protected:
    void run() override;

private:
    int fd = -1;
    int stop[2] = {-1, -1};
    bool watching = false;
    mutable QMutex lock;
    mutable QWaitCondition ended;
    QList<Run> runs;
    QMap<qint64, qint64> started; // pid -> start
};

#endif
