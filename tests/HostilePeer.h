#ifndef HOSTILEPEER_H
#define HOSTILEPEER_H

#include <QString>

#include <atomic>
#include <thread>

// A peer that sits where a D-Bus bus is expected and misbehaves, on a thread
// of its own: on a socket it is handed (one end of a socketpair) or on every
// connection to a unix socket it listens on.
//   Silent     accepts and never says a word
//   AuthOnly   answers the authentication, then nothing
//   HelloOnly  answers the authentication and Hello, then nothing
//   Garbage    sends 4 KiB of random bytes from the start
//   Flood      sends 64 KiB of random bytes from the start, more than any
//              reply to the handshake
//   Slow       answers the authentication and Hello correctly, each reply
//              delayMs late
//   FirstOnly  answers the authentication and Hello on its first connection
//              (a check passes), and is silent on every later one
//   Rejects    refuses the authentication (REJECTED), then answers Hello all the same
//   RefusesHello answers the authentication, and Hello with an error
// Every connection stays open until the object goes.
class HostilePeer
{
public:
    enum Kind { Silent, AuthOnly, HelloOnly, Garbage, Slow, FirstOnly, Rejects, RefusesHello, Flood };

    explicit HostilePeer(Kind kind, int delayMs = 0);
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    // Listens at the unix socket `path` (made anew); false if it cannot.
    bool listen(const QString& path);
    // Serves the connected socket `fd`, which it now owns.
    void serve(int fd);
    // Connections accepted or handed so far.
    int connections() const { return accepted; }

private:
    void run();

    const Kind kind;
    const int delayMs;
    std::atomic<int> listener{-1};
    int wake[2] = {-1, -1};
    std::atomic<int> handed{-1};
    std::atomic<int> accepted{0};
    std::thread thread;
};

#endif
