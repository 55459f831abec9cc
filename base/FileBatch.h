#ifndef FILEBATCH_H
#define FILEBATCH_H

#include <QHash>
#include <QString>

#include <functional>

// The reads of files that one refresh makes, each done on a reading thread,
// so that a file system that stops answering (a memory card, a FUSE whose
// reads never return) holds that thread and never the caller's.
//
// run(key, read) calls read() on the reading thread and waits for it at most
// ReadWaitMs; it returns whether read() finished in that time, and only then
// may the caller look at what read() wrote. read() may still run after
// run() has returned false: it must own what it writes to (capture shared
// pointers, not references). Each key is read at most once per batch; a
// second run() of it answers as the first did without reading again.
// A read that took too long is left to finish on its own, and until it has,
// every run() of its key fails at once, in this batch and in later ones.
// After MaxGivenUp such reads a batch reads nothing more (its caller waits at
// most MaxGivenUp x ReadWaitMs in all), and while MaxLeftBehind reads are
// left running no batch starts another (threads do not pile up).
// A batch belongs to the thread that made it; batches on that thread nest,
// and current() is the innermost one alive (for code a refresh calls that
// cannot be handed the batch). Files are opened with open(), which must not
// block on a FIFO or a device and gives -1 when the file cannot be opened.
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

    bool run(const QString& key, std::function<void()> read);
    Open opener() const { return open; }

    static FileBatch* current();

private:
    class Reader;

    Open open;
    FileBatch* outer;
    Reader* reader = nullptr;
    int givenUp = 0;
    QHash<QString, bool> answers;
};

#endif
