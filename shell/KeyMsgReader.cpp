#include "KeyMsgReader.h"

#include "EzxPath.h"
#include "KeyChordDetector.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where a folder cannot be watched: how long to wait before looking at the
// log again.
constexpr int RetryPauseMs = 1000;

// Without a wake-up fd a stop is still seen within this time.
constexpr int StopPollMs = 200;

// The show-window event. However it leaves the receiver's queue, delivered
// or discarded, it lets the watcher post the next one.
class ShowWindowEvent : public QEvent
{
public:
    explicit ShowWindowEvent(std::shared_ptr<std::atomic<bool>> pending)
        : QEvent(QEvent::User), pending(std::move(pending))
    {
        made.store(true, std::memory_order_release);
    }
    ~ShowWindowEvent() override
    {
        // Qt's event queue already orders the watcher's construction before
        // the GUI thread's destruction; this makes that order visible to
        // ThreadSanitizer, which cannot see inside Qt.
        if (made.load(std::memory_order_acquire))
            pending->store(false);
    }

private:
    const std::shared_ptr<std::atomic<bool>> pending;
    std::atomic<bool> made{false};
};

// An inotify watch on the folder that holds the log, or on the nearest folder
// above it that exists: whatever it reports may have changed whether the log
// is there, can be read or has grown.
class FolderWatch
{
public:
    enum State { Watching, JustPlaced, Unavailable };

    explicit FolderWatch(const QByteArray& logPath)
        : log(logPath), fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~FolderWatch()
    {
        if (fd >= 0)
            close(fd);
    }

    int descriptor() const { return fd; }

    // Puts the watch on the right folder. JustPlaced: it was not there, so a
    // change made before now went unseen and the log must be looked at again
    // before waiting.
    State place()
    {
        if (fd < 0)
            return Unavailable;
        QByteArray dir = parentOf(log);
        while (!dir.isEmpty()) {
            if (wd >= 0 && dir == watched)
                return Watching;
            const int added = inotify_add_watch(fd, dir.constData(), Mask | IN_ONLYDIR);
            if (added >= 0) {
                if (wd >= 0 && added != wd)
                    inotify_rm_watch(fd, wd);
                wd = added;
                watched = dir;
                return JustPlaced;
            }
            dir = parentOf(dir);
        }
        return Unavailable;
    }

    // Reads what the kernel queued; a watched folder that went or moved
    // away is given up, so that place() looks for the right one again.
    void drain()
    {
        alignas(inotify_event) char events[4096];
        ssize_t got;
        while ((got = read(fd, events, sizeof events)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->wd == wd && (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) {
                    if (!(event->mask & IN_IGNORED))
                        inotify_rm_watch(fd, wd);
                    wd = -1;
                    watched.clear();
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    // Anything that can make a missing log appear, an unreadable one readable,
    // or a regular one longer. Opening and reading are not among them, so
    // looking at the log never wakes the watcher.
    static constexpr uint32_t Mask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB
        | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

    static QByteArray parentOf(const QByteArray& path)
    {
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0 || path == "/")
            return QByteArray();
        return slash == 0 ? QByteArray("/") : path.left(slash);
    }

    const QByteArray log;
    QByteArray watched;
    const int fd;
    int wd = -1;
};

// Whether the open regular file is no longer what the path names.
bool replaced(int fd, const QByteArray& path)
{
    struct stat open, named;
    return fstat(fd, &open) != 0 || stat(path.constData(), &named) != 0 || open.st_ino != named.st_ino
        || open.st_dev != named.st_dev;
}

} // namespace

KeyMsgReader::KeyMsgReader(QObject* receiver)
    : receiver(receiver), pending(std::make_shared<std::atomic<bool>>(false))
{
    // The thread's name in ps and /proc/<pid>/task.
    setObjectName(QStringLiteral("KeyMsgReader"));
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

KeyMsgReader::~KeyMsgReader()
{
    if (wakeFd >= 0)
        close(wakeFd);
}

void KeyMsgReader::requestStop()
{
    stopRequested = true;
    // The counter is never drained: once woken, every later poll returns at once.
    if (wakeFd >= 0) {
        const quint64 one = 1;
        if (write(wakeFd, &one, sizeof one) < 0) {
            // Counter saturated: the thread is already woken.
        }
    }
}

// Waits the given time, or less when a stop is requested.
void KeyMsgReader::pause(int milliseconds) const
{
    if (wakeFd < 0) {
        for (int waited = 0; waited < milliseconds && !stopRequested; waited += StopPollMs)
            usleep(StopPollMs * 1000);
        return;
    }
    pollfd wake = {wakeFd, POLLIN, 0};
    while (!stopRequested && poll(&wake, 1, milliseconds) < 0 && errno == EINTR) {
    }
}

void KeyMsgReader::postChord()
{
    if (stopRequested || pending->exchange(true))
        return;
    QCoreApplication::postEvent(receiver, new ShowWindowEvent(pending));
}

void KeyMsgReader::run()
{
    const QByteArray path = QFile::encodeName(
        QFileInfo(EzxPath::resolve(QStringLiteral("/proc/kmsg"))).absoluteFilePath());
    KeyChordDetector detector;
    FolderWatch folder(path);
    char buffer[4096];
    int fd = -1;
    bool fifo = false;

    // Until the log's folder reports a change, or a stop.
    const auto waitForChange = [&] {
        switch (folder.place()) {
        case FolderWatch::Unavailable:
            pause(RetryPauseMs);
            return;
        case FolderWatch::JustPlaced:
            return;
        case FolderWatch::Watching:
            break;
        }
        pollfd fds[2] = {{folder.descriptor(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, wakeFd >= 0 ? -1 : StopPollMs);
        if (ready < 0 && errno != EINTR)
            pause(RetryPauseMs);
        else if (ready > 0 && fds[0].revents != 0)
            folder.drain();
    };

    while (!stopRequested) {
        if (fd < 0) {
            // Non-blocking: opening a FIFO must not wait for a writer, and
            // reads must leave the thread free to see the wake-up fd.
            fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                waitForChange();
                continue;
            }
            struct stat info;
            fifo = fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
        }

        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, wakeFd >= 0 ? -1 : StopPollMs);
        if (stopRequested)
            break;
        if (ready < 0 && errno != EINTR) {
            close(fd);
            fd = -1;
            waitForChange();
            continue;
        }
        if (ready <= 0 || fds[0].revents == 0)
            continue;

        const ssize_t got = read(fd, buffer, sizeof buffer);
        int chords = 0;
        if (got > 0) {
            chords = detector.feed(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 && !fifo) {
            // The end of a regular file, which polls as always readable: wait
            // for it to grow, or read the file now in its place from the start.
            if (replaced(fd, path)) {
                close(fd);
                fd = -1;
            } else {
                waitForChange();
            }
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            // A FIFO whose writers all went, or a failed read. A fresh open of
            // a FIFO without writers blocks in poll() until the next writer
            // comes, where the old fd would report POLLHUP forever. A read
            // that fails (a directory in the log's place) waits for the
            // folder to change.
            chords = detector.finish();
            close(fd);
            fd = -1;
            if (got < 0)
                waitForChange();
        }
        if (chords > 0)
            postChord();
    }
    if (fd >= 0)
        close(fd);
}
