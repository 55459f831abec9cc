/*
 * Builds time-stamped keypad lines and writes them to proc/kmsg under the given root. write()
 * prepares the whole text first, then opens the log without blocking and writes until every byte
 * is out. One deadline covers both the wait for a reader and the wait for room in the pipe. On
 * failure it returns false and leaves the reason in error().
 */
#include "KmsgWriter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const chordFirst = "801c";
const char* const chordSecond = "800b";

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

KmsgWriter::KmsgWriter(const QString& root)
    : path(QDir(root).filePath(QStringLiteral("proc/kmsg")))
{
}

QStringList KmsgWriter::expand(const QStringList& codesOrChord)
{
    QStringList codes;
    for (const QString& c : codesOrChord) {
        if (c == QLatin1String("chord"))
            codes << QLatin1String(chordFirst) << QLatin1String(chordSecond);
        else
            codes << c;
    }
    return codes;
}

QByteArray KmsgWriter::keypadLine(const QString& code)
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char stamp[64];
    // Seconds are padded to five places and nanoseconds cut to microseconds: 57 s and 4000000 ns
    // give "<4>[   57.004000] ".
    std::snprintf(stamp, sizeof stamp, "<4>[%5ld.%06ld] ", long(now.tv_sec), long(now.tv_nsec / 1000));
    return QByteArray(stamp) + "add keypad event 0x" + code.toLatin1() + '\n';
}

bool KmsgWriter::write(const QStringList& codes, int timeoutMs)
{
    lastError.clear();
    QByteArray text;
    for (const QString& code : codes)
        text += keypadLine(code);

    const QByteArray file = QFile::encodeName(path);
    struct stat st = {};
    // A missing log fails here at once, without using up the timeout.
    if (::stat(file.constData(), &st) != 0) {
        lastError = QStringLiteral("%1: %2").arg(path, systemError(errno));
        return false;
    }

    // A FIFO without a reader refuses a non-blocking open (ENXIO) instead of
    // blocking; a reader that is just reopening the log gets a moment to come back.
    QDeadlineTimer deadline(timeoutMs);
    int fd = -1;
    for (;;) {
        fd = ::open(file.constData(), O_WRONLY | O_NONBLOCK | O_APPEND | O_CLOEXEC);
        // Only ENXIO is worth another try; any other error ends the loop. The deadline is checked
        // after the open, so even a timeout of 0 gets one attempt.
        if (fd >= 0 || errno != ENXIO || deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    if (fd < 0) {
        lastError = errno == ENXIO
            ? QStringLiteral("%1: nobody reads the log (is Velkor running with EZX_ROOT set to this phone?)").arg(path)
            : QStringLiteral("%1: %2").arg(path, systemError(errno));
        return false;
    }
    qsizetype done = 0;
    while (done < text.size()) {
        // One call may take only part of the text, so done marks where the next one goes on.
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full pipe means the reader has stopped reading; wait a little, never for ever.
        if (n < 0 && errno == EAGAIN && !deadline.hasExpired()) {
            // This draws on what the open left of the deadline: with 500 ms in all and 400 spent
            // waiting for a reader, about 100 remain.
            QThread::msleep(50);
            continue;
        }
        lastError = errno == EAGAIN
            ? QStringLiteral("%1: the log is full, its reader has stopped reading").arg(path)
            : QStringLiteral("%1: %2").arg(path, systemError(errno));
        ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}
