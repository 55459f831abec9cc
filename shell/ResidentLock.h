#ifndef RESIDENTLOCK_H
#define RESIDENTLOCK_H

#include <QByteArray>
#include <QString>

// One resident Velkor per phone: a second one would read the same keypad
// chords and split them with the first.
//
// The phone is its root (EZX_ROOT, or "/" on the phone itself) and its
// message bus (as QCop finds it). take() locks a file of the user's runtime
// folder ($XDG_RUNTIME_DIR, else the temporary folder) named after both,
// with a lock the kernel holds for this process and lets go of when it ends
// however it ends, so a Velkor that died leaves nothing that stops the next
// one. The lock is held until the object goes.
class ResidentLock
{
public:
    // The exit status of a Velkor that found another one running.
    static constexpr int AlreadyRunsStatus = 3;

    ResidentLock() = default;
    ~ResidentLock();
    ResidentLock(const ResidentLock&) = delete;
    ResidentLock& operator=(const ResidentLock&) = delete;

    // False only when another process holds this phone's lock; that
    // process's id is then holder() (0 where it cannot be seen, as from
    // another pid namespace). A lock that cannot be made at all (no
    // runtime folder, a full or read-only one), or a file there of another
    // user's, lets Velkor run: true.
    bool take();
    qint64 holder() const { return holderPid; }

    // The lock file of this phone and bus.
    static QString path();
    // The line a second Velkor says before it exits.
    QByteArray alreadyRuns() const;

private:
    int fd = -1;
    qint64 holderPid = 0;
};

#endif
