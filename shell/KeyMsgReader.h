#ifndef KEYMSGREADER_H
#define KEYMSGREADER_H

#include <QThread>

#include <atomic>
#include <memory>

// Watches the kernel log ("/proc/kmsg", through EzxPath) for the keypad chord
// and posts a QEvent::User event to the receiver for each one.
//
// At most one event is pending at a time: chords that come while the last
// one has not yet been delivered add nothing, so a flood costs neither memory
// nor work on the GUI thread. The first chord after a delivered event is
// posted at once.
//
// The watcher reads the file the log's path names now: when the path comes to
// name another file (made anew, renamed, its folder made again, a file
// mounted over it) it reads that one, from its start; a regular file cut
// shorter than what was read is read again from its start. Only a FIFO or a
// regular file (the kernel's own log is one) is read; anything else in the
// log's place is left unopened until the path changes again.
//
// The thread sleeps without waking whatever state the log is in: it blocks
// while the log is quiet, and while the log is missing, unreadable, not a
// file it reads, at the end of a regular file or failing it waits for a
// change in the log's folder (or the nearest folder above it that exists) or
// in the mount table. A FIFO whose writers went is opened again. Where the
// system offers no way to watch a folder it retries after a pause instead.
// An open refused for want of descriptors or memory (EMFILE, ENFILE, ENOMEM),
// of the log, its folder watch or the mount table, is tried again after
// 0.1 s, then after twice as long each time up to 2 s, until it succeeds;
// only while it fails does the thread wake.
// requestStop() ends it promptly in every state, also when called before
// start(). After a stop has been requested no more events are posted.
class KeyMsgReader : public QThread
{
public:
    explicit KeyMsgReader(QObject* receiver);
    ~KeyMsgReader() override;

    // Sets stopRequested and wakes the thread.
    void requestStop();

    std::atomic<bool> stopRequested{false};

protected:
    void run() override;

private:
    void postChord();

    QObject* const receiver;
    int wakeFd = -1;
    // Set while a posted event waits for delivery; shared with that event,
    // which may outlive this object in the receiver's queue.
    const std::shared_ptr<std::atomic<bool>> pending;
};

#endif
