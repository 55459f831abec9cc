#include "IconFile.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One read, shared by the caller, who may stop waiting, and the reading
// thread. Standard locks rather than Qt's: ThreadSanitizer sees into these.
struct Read
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool givenUp = false;
    QImage image;
};

std::mutex busyMutex;
QSet<QString> busyPaths; // reads under way, also those given up on
int givenUpReads = 0;    // reads that took too long and are still under way

struct Job
{
    std::shared_ptr<Read> read;
    QString path;
};

QImage decode(const QString& path);

// The body of a reader thread. Each read has a detached thread of its own, so
// that a read that never returns holds up that thread alone: nobody waits
// for it to end, not even the program's exit.
void* runJob(void* argument)
{
    const std::unique_ptr<Job> job(static_cast<Job*>(argument));
    QImage image = decode(job->path);
    const std::lock_guard<std::mutex> locked(job->read->mutex);
    job->read->image = std::move(image);
    job->read->done = true;
    {
        const std::lock_guard<std::mutex> busy(busyMutex);
        busyPaths.remove(job->path);
        if (job->read->givenUp)
            --givenUpReads;
    }
    job->read->finished.notify_all();
    return nullptr;
}

bool startReader(Job* job)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    const bool started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0
        && pthread_create(&thread, &attributes, runJob, job) == 0;
    pthread_attr_destroy(&attributes);
    return started;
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
        const std::lock_guard<std::mutex> busy(busyMutex);
        if (busyPaths.contains(path) || givenUpReads >= MaxReads)
            return QPixmap();
        busyPaths.insert(path);
    }
    const auto read = std::make_shared<Read>();
    auto* job = new Job{read, path};
    if (!startReader(job)) {
        delete job;
        const std::lock_guard<std::mutex> busy(busyMutex);
        busyPaths.remove(path);
        return QPixmap();
    }

    std::unique_lock<std::mutex> locked(read->mutex);
    if (!read->finished.wait_for(locked, std::chrono::milliseconds(ReadWaitMs), [&] { return read->done; })) {
        read->givenUp = true;
        const std::lock_guard<std::mutex> busy(busyMutex);
        ++givenUpReads;
        return QPixmap();
    }
    return QPixmap::fromImage(std::move(read->image));
}
