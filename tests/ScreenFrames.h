#ifndef SCREENFRAMES_H
#define SCREENFRAMES_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>

#include <atomic>

// What windows of an X display show, frame by frame: each time the X
// server reports a watched window damaged (drawn into), its contents are read back
// from the screen and kept as a hash, stamped with the system's monotonic
// clock (CLOCK_MONOTONIC) as the report came. Needs the DAMAGE extension
// (Xvfb has it). A thread of its own takes the reports; spinning, it never
// sleeps between them (a CPU woken from idle would move the stamps by a
// millisecond or more) and uses a CPU for as long as it watches.
class ScreenFrames : public QThread
{
public:
    // display: as in DISPLAY (":3").
    ScreenFrames(const QByteArray& display, bool spinning);
    ~ScreenFrames() override;

    bool isOpen() const { return connection != nullptr && damageEvent >= 0; }

    // The mapped window titled title (WM_NAME), of process pid where the
    // window says its process (_NET_WM_PID), anywhere in the tree (a window
    // manager may have reparented it); 0 while there is none.
    quint32 findWindow(qint64 pid, const QByteArray& title) const;

    // Starts watching window too; false if it cannot be watched.
    bool watch(quint32 window);

    struct Frame
    {
        quint32 window = 0;
        qint64 ns = 0;
        QByteArray hash; // empty: the window could not be read (unmapped)
    };
    // The frames since the last take(), oldest first.
    QList<Frame> take();
    // Blocks until a frame comes or timeoutMs has passed; false on the timeout.
    bool waitForFrame(int timeoutMs);
    // The contents of window (the one watched first by default) now, as a
    // frame's hash.
    QByteArray grabNow(quint32 window = 0) const;

protected:
    void run() override;

private:
    QByteArray grab(void* connection, quint32 window) const;

    void* connection = nullptr; // the caller's: finding, grabbing now
    void* watcher = nullptr;    // the thread's: reports, and a grab after each
    int damageEvent = -1;
    quint32 firstWatched = 0;
    const bool spinning;
    std::atomic<bool> stopping{false};
    mutable QMutex lock;
    QList<Frame> frames;
};

#endif
