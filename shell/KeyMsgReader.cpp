#include "KeyMsgReader.h"

#include "EzxPath.h"
#include "KeyChordDetector.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long to wait before opening a missing or failing log again, and before
// looking for more at the end of a regular file.
constexpr int RetryPauseMs = 1000;

// Without a wake-up fd a stop is still seen within this time.
constexpr int StopPollMs = 200;

} // namespace

KeyMsgReader::KeyMsgReader(QObject* receiver)
    : receiver(receiver)
{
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

void KeyMsgReader::run()
{
    const QByteArray path = QFile::encodeName(EzxPath::resolve(QStringLiteral("/proc/kmsg")));
    KeyChordDetector detector;
    char buffer[4096];
    int fd = -1;
    bool fifo = false;

    while (!stopRequested) {
        if (fd < 0) {
            // Non-blocking: opening a FIFO must not wait for a writer, and
            // reads must leave the thread free to see the wake-up fd.
            fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                pause(RetryPauseMs);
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
            pause(RetryPauseMs);
            continue;
        }
        if (ready <= 0 || fds[0].revents == 0)
            continue;

        const ssize_t got = read(fd, buffer, sizeof buffer);
        int chords = 0;
        if (got > 0) {
            chords = detector.feed(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 && !fifo) {
            // End of a regular file: more may be appended later.
            pause(RetryPauseMs);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            // A FIFO whose writers all went, or a failed read. A fresh open of
            // a FIFO without writers blocks in poll() until the next writer
            // comes, where the old fd would report POLLHUP forever.
            chords = detector.finish();
            close(fd);
            fd = -1;
            if (got < 0)
                pause(RetryPauseMs);
        }
        for (int i = 0; i < chords && !stopRequested; ++i)
            QCoreApplication::postEvent(receiver, new QEvent(QEvent::User));
    }
    if (fd >= 0)
        close(fd);
}
