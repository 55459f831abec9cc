/*
 * Plays the server side of a D-Bus handshake from a single background thread. The calling threads
 * only store a descriptor in an atomic and write a byte to the wake pipe; run() then picks it up
 * and alone touches the list of peers, so that list needs no lock. Received bytes collect in a
 * peer's input buffer, the handshake steps found there queue replies in its output buffer, and a
 * later poll round sends them. The kind decides which steps are answered.
 */
#include "HostilePeer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

void u32(QByteArray& m, quint32 v)
{
    // Lowest byte first, to match the 'l' (little-endian) mark that opens the message: 99 becomes
    // 63 00 00 00.
    for (int i = 0; i < 4; ++i)
        m.append(char((v >> (8 * i)) & 0xff));
}

// A method return to Hello (call serial `serial`) naming the caller ":1.1".
QByteArray helloReply(quint32 serial)
{
    QByteArray fields;
    const auto field = [&fields](char code, const QByteArray& signature, const QByteArray& value) {
        // Each header field starts on an 8-byte boundary. Padding by the size of `fields` alone
        // works because the array starts at offset 16 of the message.
        while (fields.size() % 8)
            fields.append('\0');
        fields.append(code).append('\1').append(signature).append('\0').append(value);
    };
    QByteArray serialValue;
    u32(serialValue, serial);
    QByteArray name;
    u32(name, 4);
    name.append(":1.1", 5);
    field(5, "u", serialValue);
    field(6, "s", name);
    field(8, "g", QByteArray("\1s\0", 3));
    QByteArray m("l\2\0\1", 4);
    // The body length counts the string's own length word and its final nul: 4 + 5 = 9 for ":1.1".
    u32(m, quint32(name.size()));
    u32(m, 99);
    u32(m, quint32(fields.size()));
    m.append(fields);
    // The body must start on an 8-byte boundary too. The fields take 8 + 13 + 3 (padding) + 7 = 31
    // bytes, so 16 + 31 = 47 is padded to 48.
    while (m.size() % 8)
        m.append('\0');
    return m + name;
}

struct Peer
{
    int fd;
    bool silent = false;
    QByteArray in;
    QByteArray out;
    bool authed = false;
    bool helloed = false;
    QElapsedTimer due; // when `out` may go (Slow)
};

} // namespace

HostilePeer::HostilePeer(Kind kind, int delayMs) : kind(kind), delayMs(delayMs)
{
    // Made before the thread starts, since run() polls it at once. Non-blocking reads let run()
    // drain it until it is empty.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        wake[0] = wake[1] = -1;
    thread = std::thread([this] { run(); });
}

HostilePeer::~HostilePeer()
{
    const char byte = 'q';
    if (::write(wake[1], &byte, 1) < 0) {
        // The thread then ends at its next look.
    }
    // The thread closes the peers' sockets itself; the descriptors below may go only once it no
    // longer polls them.
    thread.join();
    for (int fd : {listener.load(), wake[0], wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool HostilePeer::listen(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un where = {};
    where.sun_family = AF_UNIX;
    // A name that fills sun_path exactly is refused as well, which keeps room for the terminating
    // nul.
    if (fd < 0 || name.size() >= qsizetype(sizeof where.sun_path)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    std::memcpy(where.sun_path, name.constData(), size_t(name.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    // Stored before the wake byte is written, so that the round after the wake-up already polls
    // it.
    listener = fd;
    const char byte = 'l';
    return ::write(wake[1], &byte, 1) == 1;
}

void HostilePeer::serve(int fd)
{
    handed = fd;
    const char byte = 'h';
    if (::write(wake[1], &byte, 1) < 0)
        handed = -1;
}

void HostilePeer::run()
{
    std::vector<Peer> peers;
    const auto add = [&](int fd) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ++accepted;
        Peer peer{fd};
        // `accepted` already counts this connection: the first sees 1 and is answered, the second
        // sees 2 and stays silent.
        peer.silent = kind == Silent || (kind == FirstOnly && accepted > 1);
        if (kind == Garbage || kind == Flood) {
            QByteArray junk(kind == Flood ? 65536 : 4096, Qt::Uninitialized);
            for (char& c : junk)
                c = char(QRandomGenerator::global()->bounded(256));
            peer.out = junk;
        }
        peers.push_back(peer);
    };
    for (;;) {
        const int listening = listener;
        std::vector<pollfd> watched{{wake[0], POLLIN, 0}};
        if (listening >= 0)
            watched.push_back({listening, POLLIN, 0});
        int timeout = -1;
        for (const Peer& p : peers) {
            short events = POLLIN;
            if (!p.out.isEmpty()) {
                // With a delay of 200 ms and 50 gone, 150 are left and bound the poll; without a
                // running timer the output may go at once.
                const qint64 left = p.due.isValid() ? delayMs - p.due.elapsed() : 0;
                if (left <= 0)
                    events |= POLLOUT;
                else if (timeout < 0 || left < timeout)
                    timeout = int(left);
            }
            watched.push_back({p.fd, events, 0});
        }
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            break;
        if (watched[0].revents) {
            char byte = 0;
            bool quit = false;
            while (::read(wake[0], &byte, 1) == 1)
                quit = quit || byte == 'q';
            if (quit)
                break;
            const int fd = handed.exchange(-1);
            if (fd >= 0)
                add(fd);
            // The poll set is rebuilt, because the listener or the peers may have changed.
            continue;
        }
        size_t at = 1;
        if (listening >= 0 && watched[at++].revents) {
            for (int fd; (fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                add(fd);
        }
        // Peers accepted just above have no entry in `watched` yet; the size check leaves them for
        // the next round.
        for (size_t i = 0; i < peers.size() && at + i < watched.size(); ++i) {
            Peer& p = peers[i];
            const short revents = watched[at + i].revents;
            if (revents & POLLOUT) {
                const ssize_t n = ::send(p.fd, p.out.constData(), size_t(p.out.size()), MSG_NOSIGNAL);
                if (n > 0)
                    p.out.remove(0, n);
                p.due.invalidate();
            }
            if (!(revents & (POLLIN | POLLHUP)))
                continue;
            char chunk[4096];
            const ssize_t n = ::recv(p.fd, chunk, sizeof chunk, 0);
            // The bytes are read even when they are ignored, or poll() would report them again at
            // once.
            if (n <= 0 || p.silent || kind == Garbage || kind == Flood)
                continue;
            p.in.append(chunk, n);
            if (!p.authed && p.in.contains("AUTH ")) {
                p.authed = true;
                p.out += kind == Rejects ? "REJECTED EXTERNAL\r\n" : "OK 0123456789abcdef0123456789abcdef\r\n";
            }
            if (p.in.contains("NEGOTIATE_UNIX_FD\r\n") && !p.in.contains("AGREE")) {
                p.out += "AGREE_UNIX_FD\r\n";
                // The input is kept until Hello, so the request is renamed to be answered only
                // once. BEGIN is searched for afterwards, as this shifts the offsets.
                p.in.replace("NEGOTIATE_UNIX_FD", "NEGOTIATE_DONE");
            }
            const qsizetype begin = p.in.indexOf("BEGIN\r\n");
            // BEGIN and its line end take 7 bytes; the call's fixed header follows, with the
            // serial at its offset 8.
            if (kind != AuthOnly && !p.helloed && begin >= 0 && p.in.size() >= begin + 7 + 16) {
                p.helloed = true;
                quint32 serial = 0;
                std::memcpy(&serial, p.in.constData() + begin + 7 + 8, 4);
                QByteArray reply = helloReply(serial);
                if (kind == RefusesHello)
                    reply[1] = 3; // an error, not a method return
                p.out += reply;
            }
            // Nothing is kept of what comes after Hello: it is never answered.
            if (p.helloed)
                p.in.clear();
            if (kind == Slow && !p.out.isEmpty() && !p.due.isValid())
                p.due.start();
        }
    }
    for (const Peer& p : peers)
        ::close(p.fd);
}
