#include "FileBatch.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>

namespace {

// One lock for all batches and their threads; it is never held during a read.
QMutex mutex;
QWaitCondition taskDone;
QSet<QString> hungKeys; // of the reads given up on that still run
int leftBehindReads = 0;
int timedOutWaits = 0;

thread_local FileBatch* innermost = nullptr;
std::atomic<quint64> batchesMade{0};

} // namespace

struct FileBatch::Task
{
    const FileBatch* batch;
    QString key;
    std::function<void()> read;
    bool running = false;
    bool done = false;
    bool awaited = false; // someone waits: say when it is done
    bool givenUp = false;
    bool dropped = false; // never to run: its file hangs
};

// A reading thread: the tasks in its queue, one at a time. There is one at
// work; one left behind in a read that hangs finishes that read and ends,
// and the next batch made deletes it.
class FileBatch::Reader : public QThread
{
public:
    // All guarded by mutex.
    std::deque<std::shared_ptr<Task>> queue;
    std::shared_ptr<Task> running;
    QWaitCondition wake;
    bool stop = false;

    static Reader*& working()
    {
        static Reader* reader = nullptr;
        return reader;
    }
    static QList<Reader*>& leftBehind()
    {
        // Never destroyed: a thread still stuck at the program's exit keeps it.
        static auto* readers = new QList<Reader*>;
        return *readers;
    }

    // The reader at work, started first if there is none. Under mutex.
    static Reader* ready()
    {
        Reader*& reader = working();
        if (!reader) {
            reader = new Reader;
            reader->setObjectName(QStringLiteral("FileBatch"));
            reader->start();
        }
        return reader;
    }

    // Its running read hangs: it is left to finish that alone, and what was
    // queued behind goes to a new reader. Under mutex.
    void leaveBehind()
    {
        running->givenUp = true;
        hungKeys.insert(running->key);
        ++leftBehindReads;
        stop = true;
        wake.wakeOne();
        leftBehind() << this;
        working() = nullptr;
        // Another read of the file that hangs would hang as well.
        const auto sameFile = std::remove_if(queue.begin(), queue.end(),
                                             [this](const std::shared_ptr<Task>& task) {
                                                 if (task->key != running->key)
                                                     return false;
                                                 task->dropped = true;
                                                 return true;
                                             });
        if (sameFile != queue.end()) {
            queue.erase(sameFile, queue.end());
            taskDone.wakeAll();
        }
        if (!queue.empty()) {
            Reader* next = ready();
            next->queue = std::move(queue);
            next->wake.wakeOne();
        }
    }

protected:
    void run() override
    {
        QMutexLocker locked(&mutex);
        for (;;) {
            while (queue.empty() && !stop)
                wake.wait(&mutex);
            if (queue.empty())
                return;
            running = std::move(queue.front());
            queue.pop_front();
            running->running = true;
            const std::shared_ptr<Task> task = running;
            locked.unlock();
            task->read();
            // What the read captured goes now, on this thread.
            task->read = nullptr;
            locked.relock();
            running.reset();
            task->done = true;
            if (task->givenUp) {
                hungKeys.remove(task->key);
                --leftBehindReads;
            }
            if (task->awaited)
                taskDone.wakeAll();
        }
    }
};

FileBatch::FileBatch(Open open) : open(open), outer(innermost), number(++batchesMade)
{
    innermost = this;
    QList<Reader*> ended;
    {
        const QMutexLocker locked(&mutex);
        QList<Reader*>& behind = Reader::leftBehind();
        for (qsizetype i = behind.size() - 1; i >= 0; --i) {
            if (behind.at(i)->isFinished())
                ended << behind.takeAt(i);
        }
    }
    for (Reader* reader : ended) {
        reader->wait();
        delete reader;
    }
}

FileBatch::~FileBatch()
{
    innermost = outer;
    // Reads started and never waited for that have not begun are dropped.
    const QMutexLocker locked(&mutex);
    if (Reader* reader = Reader::working()) {
        auto& queue = reader->queue;
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [this](const std::shared_ptr<Task>& task) { return task->batch == this; }),
                    queue.end());
    }
}

FileBatch* FileBatch::current()
{
    return innermost;
}

int FileBatch::readsLeftBehind()
{
    const QMutexLocker locked(&mutex);
    return leftBehindReads;
}

int FileBatch::waitsTimedOut()
{
    const QMutexLocker locked(&mutex);
    return timedOutWaits;
}

// Under mutex. Null: refused.
std::shared_ptr<FileBatch::Task> FileBatch::queue(const QString& key, std::function<void()> read)
{
    if (givenUp >= MaxGivenUp || leftBehindReads >= MaxLeftBehind || hungKeys.contains(key))
        return nullptr;
    auto task = std::make_shared<Task>();
    task->batch = this;
    task->key = key;
    task->read = std::move(read);
    Reader* reader = Reader::ready();
    reader->queue.push_back(task);
    reader->wake.wakeOne();
    return task;
}

void FileBatch::start(const QString& key, std::function<void()> read)
{
    if (tasks.contains(key))
        return;
    const QMutexLocker locked(&mutex);
    tasks.insert(key, queue(key, std::move(read)));
}

bool FileBatch::run(const QString& key, std::function<void()> read)
{
    const auto known = tasks.constFind(key);
    QMutexLocker locked(&mutex);
    std::shared_ptr<Task> task;
    if (known != tasks.constEnd()) {
        task = *known;
    } else {
        task = queue(key, std::move(read));
        tasks.insert(key, task);
    }
    if (!task)
        return false;
    task->awaited = true;
    for (;;) {
        const QDeadlineTimer deadline(ReadWaitMs);
        bool woken = true;
        while (!task->done && !task->givenUp && !task->dropped
               && (woken = taskDone.wait(&mutex, deadline))) {
        }
        if (!woken)
            ++timedOutWaits;
        if (task->done || task->givenUp || task->dropped)
            return task->done;
        // Not done in time: the read under way hangs, this one or one ahead
        // of it. That read is left behind; this one, if it was only queued
        // behind it, is waited for again on the thread its queue moves to.
        ++givenUp;
        Reader* reader = Reader::working();
        const bool ahead = reader && reader->running && reader->running != task;
        if (reader && reader->running)
            reader->leaveBehind();
        if (task->dropped)
            return false;
        if (!ahead || givenUp >= MaxGivenUp || leftBehindReads >= MaxLeftBehind) {
            if (!task->running) {
                if (Reader* now = Reader::working()) {
                    auto& q = now->queue;
                    q.erase(std::remove(q.begin(), q.end(), task), q.end());
                }
                tasks[key] = nullptr;
            }
            return false;
        }
    }
}
