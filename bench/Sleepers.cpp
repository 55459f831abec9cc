/*
 * Forks children that each become a long sleep, and keeps their pids for the destructor to kill
 * and reap. A failed fork ends the loop early, so pids() may hold fewer than count.
 */
#include "Sleepers.h"

#include <QByteArray>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

Sleepers::Sleepers(int count)
{
    // Looked up before the fork, since the search allocates memory.
    const QByteArray sleep = QStandardPaths::findExecutable(QStringLiteral("sleep")).toLocal8Bit();
    if (sleep.isEmpty())
        qFatal("no sleep program on PATH");
    const pid_t parent = getpid();
    children.reserve(count);
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0)
            break;
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec. The child must
            // not hold our pipes or bus socket open, and must not outlive us.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The death signal covers only a parent that dies after prctl(); a changed parent pid
            // shows that it died before.
            if (getppid() != parent)
                _exit(1);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            syscall(SYS_close_range, 3u, ~0u, 0u);
            execl(sleep.constData(), "sleep", "3600", static_cast<char*>(nullptr));
            _exit(127);
        }
        children.append(pid);
    }
}

Sleepers::~Sleepers()
{
    // All are killed before the first wait, so they exit side by side.
    for (const pid_t pid : children)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : children)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
}
