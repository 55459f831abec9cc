#include "IconFile.h"

#include <QBuffer>
#include <QHash>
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

// The reading thread: it waits for one job at a time. A read that never
// returns holds up this thread alone; the caller then leaves it to finish (or
// to the program's exit) and the next load() starts a thread of its own.
struct Reader
{
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_ptr<Job> job;
    bool leftBehind = false;
};

std::shared_ptr<Reader> currentReader; // guarded by busyMutex

QImage decode(const QString& path);

void finish(Job& job, QImage image)
{
    const std::lock_guard<std::mutex> locked(job.read->mutex);
    job.read->image = std::move(image);
    job.read->done = true;
    {
        const std::lock_guard<std::mutex> busy(busyMutex);
        busyPaths.remove(job.path);
        if (job.read->givenUp)
            --givenUpReads;
    }
    job.read->finished.notify_all();
}

void* runReader(void* argument)
{
    const std::unique_ptr<std::shared_ptr<Reader>> owned(static_cast<std::shared_ptr<Reader>*>(argument));
    const std::shared_ptr<Reader> reader = *owned;
    std::unique_lock<std::mutex> locked(reader->mutex);
    for (;;) {
        reader->wake.wait(locked, [&] { return reader->job || reader->leftBehind; });
        if (!reader->job)
            return nullptr;
        const std::unique_ptr<Job> job = std::move(reader->job);
        locked.unlock();
        finish(*job, decode(job->path));
        locked.lock();
        if (reader->leftBehind)
            return nullptr;
    }
}

// Hands the job to the reading thread, starting one first if there is none.
bool startRead(std::unique_ptr<Job> job)
{
    std::shared_ptr<Reader> reader;
    {
        const std::lock_guard<std::mutex> busy(busyMutex);
        reader = currentReader;
    }
    if (!reader) {
        reader = std::make_shared<Reader>();
        auto* argument = new std::shared_ptr<Reader>(reader);
        pthread_attr_t attributes;
        pthread_t thread;
        const bool started = pthread_attr_init(&attributes) == 0
            && pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0
            && pthread_create(&thread, &attributes, runReader, argument) == 0;
        pthread_attr_destroy(&attributes);
        if (!started) {
            delete argument;
            return false;
        }
        const std::lock_guard<std::mutex> busy(busyMutex);
        currentReader = reader;
    }
    const std::lock_guard<std::mutex> locked(reader->mutex);
    reader->job = std::move(job);
    reader->wake.notify_one();
    return true;
}

// The thread is stuck in a read: it finishes that one and then ends.
void leaveReaderBehind()
{
    std::shared_ptr<Reader> reader;
    {
        const std::lock_guard<std::mutex> busy(busyMutex);
        reader.swap(currentReader);
    }
    if (reader) {
        const std::lock_guard<std::mutex> locked(reader->mutex);
        reader->leftBehind = true;
        reader->wake.notify_one();
    }
}

// Images decoded before, by path, with what the file was then: a file
// unchanged since is not decoded again. Each image is at most ShownSide
// square, and the table is emptied when it grows past a few hundred.
struct Decoded
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {0, 0};
    QImage image;
};

std::mutex decodedMutex;
QHash<QString, Decoded> decoded;
constexpr int maxDecoded = 256;

bool sameFile(const Decoded& d, const struct stat& info)
{
    return d.device == info.st_dev && d.inode == info.st_ino && d.size == info.st_size
        && d.modified.tv_sec == info.st_mtim.tv_sec && d.modified.tv_nsec == info.st_mtim.tv_nsec;
}

// Runs on the reading thread. The bytes are read first and decoded afterwards:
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
    {
        const std::lock_guard<std::mutex> locked(decodedMutex);
        const auto found = decoded.constFind(path);
        if (found != decoded.constEnd() && sameFile(*found, info))
            return found->image;
    }
    QByteArray bytes = file.read(IconFile::MaxFileBytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size(); // from the header alone
    QImage image;
    if (size.isValid() && qint64(size.width()) * size.height() <= IconFile::MaxPixels) {
        if (size.width() > IconFile::ShownSide || size.height() > IconFile::ShownSide)
            reader.setScaledSize(size.scaled(IconFile::ShownSide, IconFile::ShownSide, Qt::KeepAspectRatio));
        image = reader.read();
    }
    const std::lock_guard<std::mutex> locked(decodedMutex);
    if (decoded.size() >= maxDecoded)
        decoded.clear();
    decoded.insert(path, Decoded{info.st_dev, info.st_ino, info.st_size, info.st_mtim, image});
    return image;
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
    if (!startRead(std::unique_ptr<Job>(new Job{read, path}))) {
        const std::lock_guard<std::mutex> busy(busyMutex);
        busyPaths.remove(path);
        return QPixmap();
    }

    std::unique_lock<std::mutex> locked(read->mutex);
    if (!read->finished.wait_for(locked, std::chrono::milliseconds(ReadWaitMs), [&] { return read->done; })) {
        read->givenUp = true;
        {
            const std::lock_guard<std::mutex> busy(busyMutex);
            ++givenUpReads;
        }
        locked.unlock();
        leaveReaderBehind();
        return QPixmap();
    }
    return QPixmap::fromImage(std::move(read->image));
}
