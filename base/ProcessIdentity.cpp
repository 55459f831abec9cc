#include "ProcessIdentity.h"

#include <QByteArray>
#include <QList>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

qint64 ProcessIdentity::startTime(qint64 pid)
{
    if (pid <= 0)
        return -1;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // "pid (comm) state ppid ..." in one line of a few hundred bytes.
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    const QByteArray line = QByteArray::fromRawData(buffer, n);
    // comm may hold spaces and ")": the fields start after the last ")".
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    // (3) state is the first field after comm; (22) starttime, in clock ticks
    // since boot, is the twentieth.
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    const int startField = 22 - 3;
    if (fields.size() <= startField)
        return -1;
    bool ok = false;
    const qint64 start = fields.at(startField).toLongLong(&ok);
    return ok && start >= 0 ? start : -1;
}

bool ProcessIdentity::startedBefore(qint64 pid, qint64 mark)
{
    const qint64 start = startTime(pid);
    return start >= 0 && mark >= 0 && start < mark;
}
