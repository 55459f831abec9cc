#include "ResidentLock.h"

#include "QCopChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A whole-file write lock, as fcntl() takes and reports it.
flock wholeFile()
{
    flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

ResidentLock::~ResidentLock()
{
    if (fd >= 0)
        close(fd);
}

QString ResidentLock::path()
{
    const QString root = qEnvironmentVariable("EZX_ROOT");
    const QString canonical = QFileInfo(root).canonicalFilePath();
    const QString phone = root.isEmpty() ? QStringLiteral("/") : canonical.isEmpty() ? QDir::cleanPath(QDir(root).absolutePath()) : canonical;
    const QByteArray key = QCryptographicHash::hash((phone + QLatin1Char('\n') + QCopChannel::busAddress()).toUtf8(),
                                                    QCryptographicHash::Sha1).toHex().left(16);
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/velkor-%1-%2.lock").arg(getuid()).arg(QString::fromLatin1(key));
}

bool ResidentLock::take()
{
    if (fd >= 0)
        return true;
    fd = ::open(QFile::encodeName(path()).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // In a folder shared with other users, a file someone else made first
    // (and may hold a lock on) is not this user's lock: run without one.
    struct stat info;
    if (fd >= 0 && (fstat(fd, &info) != 0 || info.st_uid != geteuid())) {
        close(fd);
        fd = -1;
    }
    if (fd < 0)
        return true;
    // The holder may end between our try and our question: then try again.
    for (int tries = 0; tries < 3; ++tries) {
        flock lock = wholeFile();
        if (fcntl(fd, F_SETLK, &lock) == 0) {
            // For whoever looks at the file; the kernel's lock is what counts.
            const QByteArray pid = QByteArray::number(qint64(getpid())) + '\n';
            if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.constData(), size_t(pid.size()), 0) < 0) {
                // A full folder: the lock holds all the same.
            }
            return true;
        }
        if (errno != EACCES && errno != EAGAIN)
            break;
        flock held = wholeFile();
        if (fcntl(fd, F_GETLK, &held) == 0 && held.l_type != F_UNLCK) {
            holderPid = held.l_pid > 0 ? held.l_pid : 0;
            close(fd);
            fd = -1;
            return false;
        }
    }
    // Locks refused for another reason (a file system without them): run.
    close(fd);
    fd = -1;
    return true;
}

QByteArray ResidentLock::alreadyRuns() const
{
    const QByteArray who = holderPid > 0 ? " as process " + QByteArray::number(holderPid) : QByteArray();
    return "velkor: Velkor already runs on this phone" + who + "; this one exits with status "
        + QByteArray::number(AlreadyRunsStatus);
}
