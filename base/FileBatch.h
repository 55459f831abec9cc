#ifndef FILEBATCH_H
#define FILEBATCH_H

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

// The reads of files that one refresh makes, each done on a reading thread,
// so that a file system that stops answering (a memory card, a FUSE whose
// reads never return) holds that thread and never the caller's.
//
// start(key, read) queues read() for the reading thread and returns at once;
// run(key, read) also waits for it, at most ReadWaitMs, and returns whether
// it finished in that time: only then may the caller look at what read()
// wrote. A key is read at most once per batch: run() of a key started or run
// before waits for (or answers as) that read, and its own read() goes
// unused. read() may still run after run() has returned false, so it must
// own what it writes to (capture shared pointers, not references).
// A read that took too long is left to finish on its own, and until it has,
// every start() or run() of its key fails at once, in this batch and in
// every other one, as do the reads of it already queued; reads queued behind
// it go to another thread. Only such a read fails at once: a key that another
// batch (an enclosing one, say) has queued or is reading is read again for
// this one, after that read. After MaxGivenUp
// such reads a batch reads nothing more (its caller waits at most
// MaxGivenUp x ReadWaitMs in all), and while MaxLeftBehind reads are left
// running no batch starts another (threads do not pile up). Reads a batch
// started and nobody waited for are dropped when it ends, unless under way.
// A batch belongs to the thread that made it; batches on that thread nest,
// and current() is the innermost one alive (for code a refresh calls that
// cannot be handed the batch). Files are opened with opener(), which must
// not block on a FIFO or a device and gives -1 when the file cannot be
// opened. An idle reading thread sleeps until it is given work.
class FileBatch
{
public:
    static constexpr int ReadWaitMs = 200;
    static constexpr int MaxGivenUp = 2;
    static constexpr int MaxLeftBehind = 8;

    using Open = int (*)(const QString& path);

    explicit FileBatch(Open open);
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    void start(const QString& key, std::function<void()> read);
    bool run(const QString& key, std::function<void()> read);
    Open opener() const { return open; }
    // Tells this batch from every other one made by this process.
    quint64 serial() const { return number; }

    static FileBatch* current();
    // How many reads are left running now, given up on by their batches.
    static int readsLeftBehind();
    // How many waits of run() have lasted their whole ReadWaitMs: reads that
    // hung, never a read that finished in time.
    static int waitsTimedOut();

private:
    struct Task;
    class Reader;

    std::shared_ptr<Task> queue(const QString& key, std::function<void()> read);

    Open open;
    FileBatch* outer;
    quint64 number;
    int givenUp = 0;
    QHash<QString, std::shared_ptr<Task>> tasks; // this batch's, null: refused
};

#endif
