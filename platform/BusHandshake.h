#ifndef BUSHANDSHAKE_H
#define BUSHANDSHAKE_H

#include <QByteArray>
#include <QString>

// Whether a bus answers at a D-Bus address, found out within a deadline by
// our own hand-written handshake: the bus library waits without a limit for
// a peer that accepts and never answers, so a peer must pass this first.
//
// answers() connects to a unix-socket address ("unix:path=" or
// "unix:abstract="), authenticates as this user (EXTERNAL) and says Hello:
// true once Hello is answered with a method return, all within timeoutMs.
// Addresses of other kinds are left to the bus library: true. answersOn()
// does the same on a stream socket already connected, which stays open.
// Silence, garbage, a refusal or an answer too late are all false. Blocks
// the calling thread for timeoutMs at most; any thread.
class BusHandshake
{
public:
    static bool answers(const QString& address, int timeoutMs);
    static bool answersOn(int fd, int timeoutMs);
    // The socket's name at a unix-socket address, as the kernel gives a
    // peer's name (an abstract one starts with a zero byte); empty for any
    // other address.
    static QByteArray socketName(const QString& address);
    // Shuts down (without closing them) this process's sockets connected to
    // the unix-socket address: whoever waits on one sees it end, and closes
    // it itself, so no descriptor is closed under another's feet.
    static void shutDownConnectionsTo(const QString& address);
};

#endif
