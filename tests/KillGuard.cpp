// Preloaded into the shells that a process under test starts (LD_PRELOAD):
// records every kill(2) in $VELKOR_KILL_LOG as "pid signal" lines and lets
// it through only for the pids listed in $VELKOR_KILL_ALLOW (comma-separated),
// so a test can see what would have been signalled without anything outside
// the test being hit, not even by "kill -9 -1".
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool allowed(pid_t pid)
{
    const char* list = std::getenv("VELKOR_KILL_ALLOW");
    if (!list || pid <= 0)
        return false;
    while (*list) {
        char* end = nullptr;
        const long listed = std::strtol(list, &end, 10);
        if (end == list)
            return false;
        if (listed == pid)
            return true;
        list = *end == ',' ? end + 1 : end;
    }
    return false;
}

} // namespace

extern "C" int kill(pid_t pid, int sig)
{
    if (const char* log = std::getenv("VELKOR_KILL_LOG")) {
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[48];
            const int n = std::snprintf(line, sizeof line, "%d %d\n", int(pid), sig);
            if (write(fd, line, size_t(n)) != n) {
                // The test then sees a missing line and fails; nothing to do here.
            }
            close(fd);
        }
    }
    if (!allowed(pid)) {
        errno = EPERM;
        return -1;
    }
    return int(syscall(SYS_kill, pid, sig));
}
