#include "LineWriter.h"

#include <QMutex>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum class Kind { Unknown, Direct, Socket, Polled };

struct Target
{
    int fd = -1;        // where the lines go
    int own = -1;       // our reopened descriptor, or -1
    dev_t dev = 0;      // what the standard descriptor was when we looked
    ino_t ino = 0;
    Kind kind = Kind::Unknown;
    bool terminal = false;
    QByteArray rest;    // the unwritten end of a line taken in part
};

QBasicMutex lock;
Target targets[2];

// Pipes and terminals block writers on the open file description, which the
// shell and our other processes share: opening the same object anew gives a
// description of our own that may be non-blocking without changing theirs.
// Looks at the standard descriptor again when it now refers to something else
// (a program may point its stdout elsewhere with dup2).
void open(Target& target, int fd)
{
    struct stat st = {};
    const bool known = fstat(fd, &st) == 0;
    if (target.kind != Kind::Unknown && known && st.st_dev == target.dev && st.st_ino == target.ino)
        return;
    if (target.own >= 0)
        close(target.own);
    target.own = -1;
    target.rest.clear();
    target.fd = fd;
    target.terminal = known && S_ISCHR(st.st_mode) && isatty(fd);
    target.dev = known ? st.st_dev : 0;
    target.ino = known ? st.st_ino : 0;
    if (!known) {
        target.kind = Kind::Polled;
    } else if (S_ISSOCK(st.st_mode)) {
        target.kind = Kind::Socket;
    } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
        const int own = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own >= 0) {
            target.fd = target.own = own;
            target.kind = Kind::Direct;
        } else {
            // A pipe with no reader left (it can never get one back) fails
            // at once; anything else we could not reopen is asked first.
            target.kind = Kind::Polled;
        }
    } else {
        // Regular files take what they are given without waiting on anyone.
        target.kind = Kind::Direct;
    }
}

// A terminal stops a program of a background process group that writes to
// it while its "tostop" setting is on: such a write cannot be taken now.
bool wouldStop(const Target& target)
{
    if (!target.terminal)
        return false;
    const pid_t foreground = tcgetpgrp(target.fd);
    termios settings = {};
    return foreground >= 0 && foreground != getpgrp() && tcgetattr(target.fd, &settings) == 0
        && (settings.c_lflag & TOSTOP);
}

// One write that cannot wait and cannot raise SIGPIPE: the signal is held
// back for this thread and taken off again if this write caused it. SIGTTOU
// is held back too: a terminal that comes to stop us after wouldStop() took
// its look lets the write through instead.
ssize_t writeOnce(const Target& target, const char* data, size_t size)
{
    if (target.kind == Kind::Socket)
        return send(target.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (target.kind == Kind::Polled) {
        pollfd ready = {target.fd, POLLOUT, 0};
        if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT))
            return -1;
    }
    if (wouldStop(target))
        return -1;
    sigset_t pipeOnly;
    sigset_t before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t held = pipeOnly;
    sigaddset(&held, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    ssize_t written;
    do {
        written = ::write(target.fd, data, size);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno == EPIPE && !wasPending) {
        const timespec now = {0, 0};
        const int saved = errno;
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
        errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

// Writes what it can of the rest; true once none is left.
bool flushRest(Target& target)
{
    while (!target.rest.isEmpty()) {
        const ssize_t written = writeOnce(target, target.rest.constData(), size_t(target.rest.size()));
        if (written <= 0)
            return false;
        target.rest.remove(0, written);
    }
    return true;
}

} // namespace

bool LineWriter::write(Stream stream, const QByteArray& text)
{
    QMutexLocker locker(&lock);
    Target& target = targets[stream == StandardOutput ? 0 : 1];
    open(target, stream == StandardOutput ? STDOUT_FILENO : STDERR_FILENO);
    if (!flushRest(target))
        return false;

    const QByteArray line = text.left(maxLineBytes) + '\n';
    const ssize_t written = writeOnce(target, line.constData(), size_t(line.size()));
    if (written <= 0)
        return false;
    if (written < line.size())
        target.rest = line.mid(written);
    return true;
}
