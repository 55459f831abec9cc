#include "IconFile.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QWaitCondition>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One read, shared by the caller, who may stop waiting, and the reading thread.
struct Read
{
    QMutex mutex;
    QWaitCondition finished;
    bool done = false;
    bool givenUp = false;
    QImage image;
};

QMutex busyMutex;
QSet<QString> busyPaths; // reads under way, also those given up on
int givenUpReads = 0;    // reads that took too long and are still under way

// Icon files are read on threads of their own, so that a read that never
// returns holds up one of them and not the GUI. Never deleted: a thread stuck
// in such a read must not hold up the program's exit.
QThreadPool* readers()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        // One thread more than may hang: a fresh read always finds one.
        p->setMaxThreadCount(IconFile::MaxReads + 1);
        return p;
    }();
    return pool;
}

// Runs on a reader thread. The bytes are read first and decoded afterwards:
// a read that hangs then holds no lock of the image decoders, which every
// other decode needs.
QImage decode(const QString& path)
{
    // Opened without blocking, then checked: a FIFO or a device named as an
    // icon never gets a read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QImage();
    struct stat info;
    QFile file;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > IconFile::MaxFileBytes
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QImage();
    }
    QByteArray bytes = file.read(IconFile::MaxFileBytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size(); // from the header alone
    if (!size.isValid() || qint64(size.width()) * size.height() > IconFile::MaxPixels)
        return QImage();
    if (size.width() > IconFile::ShownSide || size.height() > IconFile::ShownSide)
        reader.setScaledSize(size.scaled(IconFile::ShownSide, IconFile::ShownSide, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

QPixmap IconFile::load(const QString& path)
{
    // Pixmaps need the GUI: a console program gets none, and reads nothing.
    if (path.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QPixmap();
    {
        const QMutexLocker busy(&busyMutex);
        if (busyPaths.contains(path) || givenUpReads >= MaxReads)
            return QPixmap();
        busyPaths.insert(path);
    }
    const auto read = std::make_shared<Read>();
    readers()->start([read, path] {
        QImage image = decode(path);
        const QMutexLocker locked(&read->mutex);
        read->image = std::move(image);
        read->done = true;
        {
            const QMutexLocker busy(&busyMutex);
            busyPaths.remove(path);
            if (read->givenUp)
                --givenUpReads;
        }
        read->finished.wakeAll();
    });

    QMutexLocker locked(&read->mutex);
    const QDeadlineTimer deadline(ReadWaitMs);
    while (!read->done) {
        if (!read->finished.wait(&read->mutex, deadline))
            break;
    }
    if (!read->done) {
        read->givenUp = true;
        const QMutexLocker busy(&busyMutex);
        ++givenUpReads;
        return QPixmap();
    }
    return QPixmap::fromImage(std::move(read->image));
}
