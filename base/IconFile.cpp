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
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// One file or, from prefetch(), several, read in turn.
struct Job
{
    std::vector<std::pair<QString, std::shared_ptr<Read>>> reads;
};

// The reading thread: it takes the jobs in turn. A read that never returns
// holds up this thread alone; the caller then leaves it to finish (or to the
// program's exit) and the next load() starts a thread of its own.
struct Reader
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::unique_ptr<Job>> jobs;
    bool leftBehind = false;
};

std::shared_ptr<Reader> currentReader; // guarded by busyMutex

QImage decode(const QString& path);

void finish(const QString& path, Read& read, QImage image)
{
    const std::lock_guard<std::mutex> locked(read.mutex);
    read.image = std::move(image);
    read.done = true;
    {
        const std::lock_guard<std::mutex> busy(busyMutex);
        busyPaths.remove(path);
        if (read.givenUp)
            --givenUpReads;
    }
    read.finished.notify_all();
}

void* runReader(void* argument)
{
    const std::unique_ptr<std::shared_ptr<Reader>> owned(static_cast<std::shared_ptr<Reader>*>(argument));
    const std::shared_ptr<Reader> reader = *owned;
    std::unique_lock<std::mutex> locked(reader->mutex);
    for (;;) {
        // Left behind, it still ends the jobs it was given: their files stay
        // busy until then.
        reader->wake.wait(locked, [&] { return !reader->jobs.empty() || reader->leftBehind; });
        if (reader->jobs.empty())
            return nullptr;
        const std::unique_ptr<Job> job = std::move(reader->jobs.front());
        reader->jobs.pop_front();
        locked.unlock();
        for (auto& [path, read] : job->reads)
            finish(path, *read, decode(path));
        locked.lock();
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
    reader->jobs.push_back(std::move(job));
    reader->wake.notify_one();
    return true;
}

// Reads prefetch() started that no load() has taken yet. GUI thread only.
QHash<QString, std::shared_ptr<Read>> prefetched;

// The pixmaps handed out, with the image each was made from: an image
// unchanged since (the same decoded data) gives the same pixmap, shared with
// whoever still shows it. Only those asked for again are kept past a
// prefetch(). GUI thread only.
struct Shown
{
    qint64 imageKey = 0;
    QPixmap pixmap;
};
QHash<QString, Shown> shown;
constexpr int maxShown = 256;

// Pixmaps end with the application that made them, not at the program's exit.
void forgetShown()
{
    shown.clear();
}

QPixmap pixmapFor(const QString& path, const QImage& image)
{
    if (image.isNull())
        return QPixmap();
    const auto known = shown.constFind(path);
    if (known != shown.constEnd() && known->imageKey == image.cacheKey())
        return known->pixmap;
    if (shown.size() >= maxShown)
        shown.clear();
    if (shown.isEmpty()) {
        qRemovePostRoutine(forgetShown); // once per application
        qAddPostRoutine(forgetShown);
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    shown.insert(path, Shown{image.cacheKey(), pixmap});
    return pixmap;
}

// The thread is stuck in a read: it finishes that one and the jobs queued
// behind it, and then ends.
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

void IconFile::prefetch(const QStringList& paths)
{
    // Not taken since the last prefetch: those reads end on their own.
    prefetched.clear();
    QHash<QString, Shown> kept;
    for (const QString& path : paths) {
        const auto known = shown.constFind(path);
        if (known != shown.constEnd())
            kept.insert(path, *known);
    }
    shown.swap(kept);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto job = std::make_unique<Job>();
    {
        const std::lock_guard<std::mutex> busy(busyMutex);
        if (givenUpReads >= MaxReads)
            return;
        for (const QString& path : paths) {
            if (path.isEmpty() || busyPaths.contains(path))
                continue;
            busyPaths.insert(path);
            job->reads.emplace_back(path, std::make_shared<Read>());
        }
    }
    if (job->reads.empty())
        return;
    const auto reads = job->reads;
    if (!startRead(std::move(job))) {
        const std::lock_guard<std::mutex> busy(busyMutex);
        for (const auto& taken : reads)
            busyPaths.remove(taken.first);
        return;
    }
    for (const auto& taken : reads)
        prefetched.insert(taken.first, taken.second);
}

QPixmap IconFile::load(const QString& path)
{
    // Pixmaps need the GUI: a console program gets none, and reads nothing.
    if (path.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QPixmap();
    std::shared_ptr<Read> read = prefetched.take(path);
    if (!read) {
        {
            const std::lock_guard<std::mutex> busy(busyMutex);
            if (busyPaths.contains(path) || givenUpReads >= MaxReads)
                return QPixmap();
            busyPaths.insert(path);
        }
        read = std::make_shared<Read>();
        auto job = std::make_unique<Job>();
        job->reads.emplace_back(path, read);
        if (!startRead(std::move(job))) {
            const std::lock_guard<std::mutex> busy(busyMutex);
            busyPaths.remove(path);
            return QPixmap();
        }
    }

    std::unique_lock<std::mutex> locked(read->mutex);
    if (!read->finished.wait_for(locked, std::chrono::milliseconds(ReadWaitMs), [&] { return read->done; })) {
        read->givenUp = true;
        {
            const std::lock_guard<std::mutex> busy(busyMutex);
            ++givenUpReads;
        }
        locked.unlock();
        // The rest of a prefetched batch waits behind this read: their
        // files stay busy, and no later load() waits for them again.
        prefetched.clear();
        leaveReaderBehind();
        return QPixmap();
    }
    return pixmapFor(path, read->image);
}
