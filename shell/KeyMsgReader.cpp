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

// An open that failed for want of descriptors or memory is tried again
// after this long, twice as long after each further failure, up to the last.
constexpr int FirstRetryMs = 100;
constexpr int LastRetryMs = 2000;

// Whether a failure is one of the moment: the process or the system out of
// descriptors, the kernel out of memory. Nothing in the log's folder tells
// when it is over.
bool lacking(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// The show-window event. However it leaves the receiver's queue, delivered
// or discarded, it lets the watcher post the next one.
class ShowWindowEvent : public QEvent
{
public:
    explicit ShowWindowEvent(std::shared_ptr<std::atomic<bool>> pending)
        : QEvent(QEvent::User), pending(std::move(pending))
    {
    }
    ~ShowWindowEvent() override { pending->store(false); }

private:
    const std::shared_ptr<std::atomic<bool>> pending;
};

// An inotify watch on the folder that holds the log, or on the nearest folder
// above it that exists: whatever it reports may have changed what the path
// names, whether it can be read or how long it is.
//
// A folder removed while a file in it is still open somewhere (the old log,
// held by its writer) reports nothing at all, so each place() also checks
// that the watched folder is still the one its path names; and while the
// log is gone from its folder, the folder above is watched as well, to tell
// when the log's folder goes or comes back.
class FolderWatch
{
public:
    enum State { Watching, JustPlaced, Unavailable };

    explicit FolderWatch(const QByteArray& logPath)
        : log(logPath), fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), initLacking(fd < 0 && ::lacking(errno))
    {
    }
    ~FolderWatch()
    {
        if (fd >= 0)
            close(fd);
    }

    int descriptor() const { return fd; }
    // No watch could be made for want of descriptors or memory.
    bool lacking() const { return fd < 0 && initLacking; }

    // Puts the watches on the right folders. JustPlaced: one was not there,
    // so a change made before now went unseen and the log must be looked at
    // again before waiting. Unavailable also while no watch can be made for
    // want of descriptors: each call tries again.
    State place()
    {
        if (fd < 0) {
            fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            initLacking = fd < 0 && ::lacking(errno);
        }
        if (fd < 0)
            return Unavailable;
        bool placed = false;
        QByteArray dir = parentOf(log);
        while (!dir.isEmpty() && !keep(near, dir, placed))
            dir = parentOf(dir);
        if (dir.isEmpty()) {
            drop(near);
            drop(above);
            return Unavailable;
        }
        struct stat entry;
        const bool logGone = dir == parentOf(log) && lstat(log.constData(), &entry) != 0 && errno == ENOENT;
        if (!logGone || !keep(above, parentOf(dir), placed))
            drop(above);
        return placed ? JustPlaced : Watching;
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
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    if (!(event->mask & IN_IGNORED) && (event->wd == near.wd || event->wd == above.wd))
                        inotify_rm_watch(fd, event->wd);
                    for (Watch* watch : {&near, &above}) {
                        if (watch->wd == event->wd)
                            *watch = Watch();
                    }
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    struct Watch
    {
        int wd = -1;
        QByteArray dir;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Anything that can make the path name another file, make a missing log
    // appear, an unreadable one readable, or a regular one longer or shorter.
    // Opening and reading are not among them, so looking at the log never
    // wakes the watcher.
    static constexpr uint32_t Mask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB
        | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

    static QByteArray parentOf(const QByteArray& path)
    {
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0 || path == "/")
            return QByteArray();
        return slash == 0 ? QByteArray("/") : path.left(slash);
    }

    // Whether watch is on the folder dir names now, put there if it was not
    // (placed is set then). False where dir is no folder that can be watched.
    bool keep(Watch& watch, const QByteArray& dir, bool& placed)
    {
        struct stat info;
        if (dir.isEmpty() || stat(dir.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        if (watch.wd >= 0 && watch.dir == dir && watch.device == info.st_dev && watch.inode == info.st_ino)
            return true;
        const int added = inotify_add_watch(fd, dir.constData(), Mask | IN_ONLYDIR);
        if (added < 0)
            return false;
        if (watch.wd != added)
            drop(watch);
        watch = {added, dir, info.st_dev, info.st_ino};
        placed = true;
        return true;
    }

    // The two may share a folder, and so a watch descriptor.
    void drop(Watch& watch)
    {
        const Watch& other = &watch == &near ? above : near;
        if (watch.wd >= 0 && watch.wd != other.wd)
            inotify_rm_watch(fd, watch.wd);
        watch = Watch();
    }

    const QByteArray log;
    int fd;
    bool initLacking = false;
    Watch near;  // the log's folder, or the nearest one above it that exists
    Watch above; // the folder above the log's, while the log is gone from it
};

// Whether this is a file the watcher reads: a FIFO, or a regular file (the
// kernel's own log is one). Anything else is left unread: a device such as
// /dev/zero would be read flat out for ever, and opening some devices does
// something by itself.
bool readable(const struct stat& info)
{
    return S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode);
}

// One run of the watcher thread: reads the file the log's path names while
// it is one the watcher reads, and follows the path when it comes to name
// another file.
class LogFollower
{
public:
    LogFollower(const QByteArray& path, int wakeFd, const std::atomic<bool>& stopRequested)
        : path(path), folder(path), wakeFd(wakeFd), stopRequested(stopRequested),
          // A file mounted over the log, or taken off it, changes what the
          // path names with no change in its folder; the mount table polls
          // as changed then.
          mounts(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC))
    {
    }
    ~LogFollower()
    {
        closeLog();
        if (mounts >= 0)
            close(mounts);
    }

    // Until a stop is requested; chord() for every chord read.
    template<typename Chord>
    void run(Chord chord)
    {
        while (!stopRequested) {
            if (fd < 0 && lookAgain)
                openLog();
            const Woken woken = waitForLogOrChange();
            if (stopRequested)
                break;
            int chords = 0;
            if (woken.log)
                chords += readLog();
            if (woken.path)
                chords += followPath();
            if (chords > 0)
                chord();
        }
    }

private:
    struct Woken
    {
        bool log = false;  // the open log has something to read
        bool path = false; // what the path names may have changed
    };

    // Opens the log if the path names a file the watcher reads. Non-blocking:
    // opening a FIFO must not wait for a writer, and reads must leave the
    // thread free to see the wake-up fd. An open that failed for want of
    // descriptors or memory is tried again on the retry schedule.
    void openLog()
    {
        lookAgain = false;
        logLacking = false;
        struct stat info;
        if (stat(path.constData(), &info) != 0 || !readable(info))
            return;
        fd = EzxPath::open(QFile::decodeName(path));
        logLacking = fd < 0 && lacking(errno);
        // The path may have changed between the look and the open.
        if (fd >= 0 && (fstat(fd, &info) != 0 || !readable(info))) {
            closeLog();
            lookAgain = true;
            return;
        }
        fifo = S_ISFIFO(info.st_mode);
        atEnd = false;
    }

    void closeLog()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    // Blocks until the open log can be read, the path may name something
    // else, or a stop is requested. A regular file at its end polls as
    // readable for ever: then only its folder tells that it grew.
    Woken waitForLogOrChange()
    {
        const FolderWatch::State state = folder.place();
        if (state == FolderWatch::JustPlaced)
            return {false, true};
        bool mountsLacking = false;
        if (mounts < 0) {
            mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            mountsLacking = mounts < 0 && lacking(errno);
        }
        // Short of descriptors or memory for what it watches: look again
        // after a pause that grows while that lasts.
        const bool retry = (fd < 0 && logLacking) || folder.lacking() || mountsLacking;
        retryMs = !retry ? 0 : retryMs == 0 ? FirstRetryMs : qMin(2 * retryMs, LastRetryMs);
        const bool logWaits = fd >= 0 && !atEnd;
        pollfd fds[4];
        nfds_t count = 0;
        const auto add = [&](int descriptor, short events) {
            fds[count++] = {descriptor, events, 0};
            return &fds[count - 1].revents;
        };
        short none = 0;
        short* logReady = logWaits ? add(fd, POLLIN) : &none;
        short* folderChanged = state == FolderWatch::Watching ? add(folder.descriptor(), POLLIN) : &none;
        short* mountsChanged = mounts >= 0 ? add(mounts, POLLPRI) : &none;
        if (wakeFd >= 0)
            add(wakeFd, POLLIN);
        // Blind to the folder and with nothing else to wait for: look again
        // after a pause.
        const bool blind = state == FolderWatch::Unavailable && !logWaits;
        int timeout = blind ? RetryPauseMs : -1;
        if (retry && (timeout < 0 || retryMs < timeout))
            timeout = retryMs;
        if (wakeFd < 0)
            timeout = StopPollMs;
        const int ready = poll(fds, count, timeout);
        if (ready < 0) {
            const bool failed = errno != EINTR;
            if (failed)
                pause(RetryPauseMs);
            return {false, failed};
        }
        if (ready == 0)
            return {false, blind || retry};
        if (*folderChanged)
            folder.drain();
        return {*logReady != 0, *folderChanged != 0 || *mountsChanged != 0};
    }

    // Reads what is there. Returns the chords it finished.
    int readLog()
    {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0)
            return detector.feed(buffer, static_cast<std::size_t>(got));
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return 0;
        if (got == 0 && !fifo) {
            atEnd = true;
            return 0;
        }
        // A FIFO whose writers all went is opened again at once: a fresh open
        // of a FIFO without writers blocks in poll() until the next writer
        // comes, where the old fd would report POLLHUP for ever. After a
        // failed read the path must change before it is opened again.
        const int chords = detector.finish();
        closeLog();
        lookAgain = got == 0;
        return chords;
    }

    // The path may name something else now: a log no longer named is left
    // (once what it still holds is read) for whatever the path names, and a
    // regular file shorter than the offset is read again from its start.
    int followPath()
    {
        lookAgain = true;
        if (fd < 0)
            return 0;
        struct stat open, named;
        if (fstat(fd, &open) != 0 || stat(path.constData(), &named) != 0 || open.st_ino != named.st_ino
            || open.st_dev != named.st_dev) {
            int chords = 0;
            for (int reads = 0; reads < 16 && fd >= 0 && !atEnd; ++reads) {
                const ssize_t got = read(fd, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                chords += detector.feed(buffer, static_cast<std::size_t>(got));
            }
            closeLog();
            return chords + detector.finish();
        }
        if (!fifo) {
            if (open.st_size < lseek(fd, 0, SEEK_CUR))
                lseek(fd, 0, SEEK_SET);
            atEnd = false;
        }
        return 0;
    }

    // Waits the given time, or less when a stop is requested.
    void pause(int milliseconds) const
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

    const QByteArray path;
    FolderWatch folder;
    const int wakeFd;
    const std::atomic<bool>& stopRequested;
    int mounts;
    KeyChordDetector detector;
    char buffer[4096];
    int fd = -1;
    bool fifo = false;
    bool atEnd = false;     // a regular file read to its end
    bool lookAgain = true;  // the path may name a file to open
    bool logLacking = false; // the last open of the log failed for want of descriptors or memory
    int retryMs = 0;         // the pause before what failed so is tried again; 0: none due
};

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
    LogFollower(path, wakeFd, stopRequested).run([this] { postChord(); });
}
