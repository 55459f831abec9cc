#ifndef THREADWAKEUPS_H
#define THREADWAKEUPS_H

#include <QByteArray>

// How often one thread of a running process has been woken, from /proc.
class ThreadWakeups
{
public:
    // Context switches so far (each one a wake-up) of the thread of process
    // pid that is named name; -1 while there is no such thread.
    static qint64 count(qint64 pid, const QByteArray& name);
};

#endif
