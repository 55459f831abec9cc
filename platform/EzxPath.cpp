#include "EzxPath.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const int openFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// What an open descriptor names now, symbolic links followed.
QByteArray target(int fd)
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char name[PATH_MAX];
    const ssize_t size = readlink(link, name, sizeof name);
    return size > 0 && size < ssize_t(sizeof name) ? QByteArray(name, size) : QByteArray();
}

// Whether the open file lies inside the directory at rootFd, by what each
// descriptor names now.
bool within(int fd, int rootFd)
{
    const QByteArray rootName = target(rootFd);
    const QByteArray name = target(fd);
    return !rootName.isEmpty() && !name.isEmpty()
        && (name == rootName || name.startsWith(rootName == "/" ? rootName : rootName + '/'));
}

// Opens inside the directory at rootFd as if it were "/": "..", and links
// that climb or lead elsewhere, stay below it (Linux 5.6 and later). Older
// kernels, and filters that refuse the call, get a plain openat() and a
// check of the file opened, which refuses what lies outside.
int openBelow(int rootFd, const QByteArray& inside)
{
    open_how how = {};
    how.flags = openFlags;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    const long opened = syscall(SYS_openat2, rootFd, inside.constData(), &how, sizeof how);
    if (opened >= 0 || (errno != ENOSYS && errno != EPERM))
        return int(opened);
    const int fd = ::openat(rootFd, inside.constData(), openFlags);
    if (fd >= 0 && !within(fd, rootFd)) {
        ::close(fd);
        errno = EXDEV;
        return -1;
    }
    return fd;
}

} // namespace

QString EzxPath::root()
{
    return qEnvironmentVariable("EZX_ROOT");
}

QString EzxPath::resolve(const QString& phonePath)
{
    const QString top = root();
    if (top.isEmpty() || phonePath.isEmpty())
        return phonePath;
    // A relative path (a registry's "Directory" may be one) means the same
    // place on the phone as with a leading "/": Velkor's working directory
    // is no part of the phone. cleanPath leaves a leading "/.." in place
    // ("/../x" stays so): the loop drops those, so a registry entry cannot
    // point out of the root.
    QString inside = QDir::cleanPath(QLatin1Char('/') + phonePath);
    while (inside.startsWith(QLatin1String("/..")) && (inside.size() == 3 || inside.at(3) == QLatin1Char('/')))
        inside.remove(0, 3);
    if (inside.isEmpty())
        inside = QStringLiteral("/");
    if (top.endsWith(QLatin1Char('/')))
        inside.remove(0, 1);
    return top + inside;
}

int EzxPath::open(const QString& path)
{
    const QString top = root();
    if (top.isEmpty())
        return ::open(QFile::encodeName(path).constData(), openFlags);
    // The part of the path below the root, as resolve() put it there.
    const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
    if (!path.startsWith(prefix) && path != top) {
        errno = EXDEV;
        return -1;
    }
    const QByteArray inside = path == top ? QByteArray(".") : QFile::encodeName(path.mid(prefix.size()));
    const int rootFd = ::open(QFile::encodeName(top).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return -1;
    // Resolved as the file is opened, whatever links lie on the way.
    const int fd = openBelow(rootFd, inside.isEmpty() ? QByteArray(".") : inside);
    const int saved = errno;
    ::close(rootFd);
    errno = saved;
    return fd;
}
