#ifndef KEYMSGREADER_H
#define KEYMSGREADER_H

#include <QThread>

#include <atomic>

// Watches the kernel log ("/proc/kmsg", through EzxPath) for the keypad chord
// and posts a QEvent::User event to the receiver for each one.
//
// The thread waits without using CPU whatever state the log is in: it blocks
// while the log is quiet, retries after a pause while the log is missing or
// unreadable or a read fails, reopens a FIFO whose writers went, and reads on
// from the end of a regular file after a pause. requestStop() ends it
// promptly in every state, also when called before start(). After a stop has
// been requested no more events are posted.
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
    void pause(int milliseconds) const;

    QObject* const receiver;
    int wakeFd = -1;
};

#endif
