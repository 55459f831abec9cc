#ifndef PROCESSIDENTITY_H
#define PROCESSIDENTITY_H

#include <QtGlobal>

// Tells the process now at a pid apart from every other process that held
// or will hold the same pid.
//
// startTime() is when the process now at pid started, as a count on one
// clock that only moves forward; a process keeps it for life, and a process
// given a freed pid later has a start time at least as late. It is -1 when no
// process has that pid or it cannot be read. Since two live processes never
// share a pid, a process at pid that started strictly before a moment at
// which pid was seen in use is the process seen then: startedBefore().
// Reading costs one small file read; nothing is cached.
class ProcessIdentity
{
public:
    static qint64 startTime(qint64 pid);
    static bool startedBefore(qint64 pid, qint64 mark);
};

#endif
