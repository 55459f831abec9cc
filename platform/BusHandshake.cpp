#include "BusHandshake.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The most a peer may say before Hello's reply is complete: a bus says a
// line of AUTH and a reply of a few dozen bytes.
const qsizetype maxReplyBytes = 4096;

bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd p = {fd, events, 0};
        const int left = int(qMax<qint64>(0, deadline.remainingTime()));
        const int ready = ::poll(&p, 1, left);
        if (ready > 0)
            return (p.revents & events) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool writeAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    for (qsizetype at = 0; at < bytes.size();) {
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        at += qMax<ssize_t>(n, 0);
    }
    return true;
}

// Reads until the buffer holds at least `want` bytes and ends with `end`.
bool readUntil(int fd, QByteArray& buffer, qsizetype want, const char* end, const QDeadlineTimer& deadline)
{
    while (buffer.size() < want || (end && !buffer.endsWith(end))) {
        if (!waitFor(fd, POLLIN, deadline))
            return false;
        char chunk[512];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return false;
        buffer.append(chunk, qMax<ssize_t>(n, 0));
        if (buffer.size() > maxReplyBytes)
            return false;
    }
    return true;
}

// The bus's Hello call, as the wire carries it (little-endian, serial 1).
QByteArray helloMessage()
{
    QByteArray m;
    const auto u32 = [&m](quint32 v) {
        for (int i = 0; i < 4; ++i)
            m.append(char((v >> (8 * i)) & 0xff));
    };
    const auto field = [&](char code, char type, const QByteArray& text) {
        while (m.size() % 8)
            m.append('\0');
        m.append(code).append('\1').append(type).append('\0');
        u32(quint32(text.size()));
        m.append(text).append('\0');
    };
    m.append("l\1\0\1", 4);
    u32(0); // body length
    u32(1); // serial
    u32(0); // header fields' length, set below
    field(1, 'o', "/org/freedesktop/DBus");
    field(6, 's', "org.freedesktop.DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    const quint32 fields = quint32(m.size() - 16);
    for (int i = 0; i < 4; ++i)
        m[12 + i] = char((fields >> (8 * i)) & 0xff);
    while (m.size() % 8)
        m.append('\0');
    return m;
}

bool handshake(int fd, const QDeadlineTimer& deadline)
{
    QByteArray reply;
    if (!writeAll(fd, QByteArray(1, '\0') + "AUTH EXTERNAL "
                          + QByteArray::number(qulonglong(::geteuid())).toHex() + "\r\n", deadline)
        || !readUntil(fd, reply, 1, "\r\n", deadline) || !reply.startsWith("OK "))
        return false;
    reply.clear();
    // The reply's fixed header: byte order, then its type, 2 for a method return.
    return writeAll(fd, "BEGIN\r\n" + helloMessage(), deadline) && readUntil(fd, reply, 16, nullptr, deadline)
        && reply.at(1) == 2;
}

} // namespace

bool BusHandshake::answersOn(int fd, int timeoutMs)
{
    return handshake(fd, QDeadlineTimer(timeoutMs));
}

QByteArray BusHandshake::socketName(const QString& address)
{
    const QString transport = address.section(QLatin1Char(','), 0, 0);
    if (transport.startsWith(QLatin1String("unix:path=")))
        return QFile::encodeName(transport.mid(10));
    if (transport.startsWith(QLatin1String("unix:abstract=")))
        return QByteArray(1, '\0') + transport.mid(14).toLocal8Bit();
    return QByteArray();
}

void BusHandshake::shutDownConnectionsTo(const QString& address)
{
    const QByteArray wanted = socketName(address);
    if (wanted.isEmpty())
        return;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System)) {
        bool number = false;
        const int fd = entry.toInt(&number);
        sockaddr_un peer = {};
        socklen_t size = sizeof peer;
        if (!number || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0
            || peer.sun_family != AF_UNIX)
            continue;
        const qsizetype length = qsizetype(size) - qsizetype(offsetof(sockaddr_un, sun_path));
        QByteArray name(peer.sun_path, qMax<qsizetype>(0, length));
        // A path's name may come with its terminating zero; an abstract one starts with one.
        if (!name.startsWith('\0'))
            name.truncate(qstrnlen(name.constData(), size_t(name.size())));
        if (name == wanted)
            ::shutdown(fd, SHUT_RDWR);
    }
}

bool BusHandshake::answers(const QString& address, int timeoutMs)
{
    const QString transport = address.section(QLatin1Char(','), 0, 0);
    if (!transport.startsWith(QLatin1String("unix:path=")) && !transport.startsWith(QLatin1String("unix:abstract=")))
        return true;
    const QByteArray name = socketName(address);
    sockaddr_un where = {};
    where.sun_family = AF_UNIX;
    if (name.isEmpty() || name == QByteArray(1, '\0') || name.size() + 1 > qsizetype(sizeof where.sun_path))
        return false;
    std::memcpy(where.sun_path, name.constData(), size_t(name.size()));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());

    const QDeadlineTimer deadline(timeoutMs);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0
        || ((errno == EINPROGRESS || errno == EAGAIN) && waitFor(fd, POLLOUT, deadline));
    int error = 0;
    socklen_t size = sizeof error;
    ok = ok && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    ok = ok && handshake(fd, deadline);
    ::close(fd);
    return ok;
}
