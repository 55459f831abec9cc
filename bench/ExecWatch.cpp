/*
 * Turns the kernel's fanotify reports on one executable into a list of finished runs. The
 * constructor starts the thread only if the mark was set; run() then pairs each exec with the next
 * close by the same pid and appends the pair under the lock, where waitForRun() looks for it. The
 * destructor ends the thread through the stop pipe before it closes the descriptors that the
 * thread polls.
 */
#include "ExecWatch.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

ExecWatch::ExecWatch(const QString& program)
{
    // Empty when the file does not exist, which leaves watching false and the thread unstarted.
    const QString file = QFileInfo(program).canonicalFilePath();
    fd = fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || file.isEmpty() || pipe2(stop, O_CLOEXEC) != 0)
        return;
    watching = fanotify_mark(fd, FAN_MARK_ADD, FAN_OPEN_EXEC | FAN_CLOSE_NOWRITE, AT_FDCWD,
                             QFile::encodeName(file).constData())
        == 0;
    if (watching)
        start();
}

ExecWatch::~ExecWatch()
{
    if (isRunning()) {
        const char bye = 0;
        [[maybe_unused]] const ssize_t n = write(stop[1], &bye, 1);
        wait();
    }
    for (const int f : {fd, stop[0], stop[1]})
        if (f >= 0)
            close(f);
}

qint64 ExecWatch::monotonicNs()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void ExecWatch::run()
{
    alignas(fanotify_event_metadata) char buffer[4096];
    for (;;) {
        pollfd ready[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
        if (poll(ready, 2, 0) <= 0)
            continue;
        if (ready[1].revents)
            return;
        if (!(ready[0].revents & POLLIN))
            continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // One stamp serves all events of a read, so a run whose exec and close arrive together
        // lasts 0 ns.
        const qint64 now = monotonicNs();
        if (n <= 0)
            continue;
        QMutexLocker locked(&lock);
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            // Each report holds the file open for us.
            if (event->fd >= 0)
                close(event->fd);
            if (event->pid <= 0)
                continue;
            if (event->mask & FAN_OPEN_EXEC)
                started.insert(event->pid, now);
            // A process that merely read the file also closes it; without an exec on record for
            // its pid it is no run.
            if ((event->mask & FAN_CLOSE_NOWRITE) && started.contains(event->pid)) {
                runs.append({event->pid, started.take(event->pid), now});
                ended.wakeAll();
            }
        }
    }
}

bool ExecWatch::waitForRun(qint64 sinceNs, int timeoutMs, Run* run) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locked(&lock);
    for (;;) {
        // Runs stand in the order they ended: with A from 10 to 50 and B from 20 to 30, sinceNs 5
        // yields B.
        for (const Run& r : runs) {
            if (r.startNs >= sinceNs) {
                *run = r;
                return true;
            }
        }
        if (!ended.wait(&lock, deadline))
            return false;
    }
}
