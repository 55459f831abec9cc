#ifndef THREADWAKEUPS_H
#define THREADWAKEUPS_H

#include <QByteArray>

// What one thread of a running process is doing and has done, from /proc:
// the thread of process pid that is named name.
class ThreadWakeups
{
public:
    // Context switches so far (each one a wake-up); -1 while there is no
    // such thread.
    static qint64 count(qint64 pid, const QByteArray& name);
    // Whether it waits in poll() or ppoll() now; under an emulator, whether
    // it is asleep.
    static bool waitsInPoll(qint64 pid, const QByteArray& name);
    // Whether it is asleep in a wait now (state S). A thread that spins is
    // never seen so: it makes no call that sleeps.
    static bool asleep(qint64 pid, const QByteArray& name);
};

#endif
