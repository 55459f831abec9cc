#include "FileBatch.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <memory>
#include <utility>

namespace {

struct Task
{
    QString key;
    std::function<void()> read;
    bool done = false;
    bool givenUp = false;
};

// One lock for all batches and their threads; it is never held during a read.
QMutex mutex;
QWaitCondition taskDone;
QSet<QString> busyKeys; // reads under way, those given up on included
int leftBehindReads = 0;

FileBatch* innermost = nullptr; // of the thread that makes batches

} // namespace

// The reading thread of one batch, one task at a time. Left behind in a read
// that hangs, it finishes that read and ends; the next batch that starts
// deletes it.
class FileBatch::Reader : public QThread
{
public:
    std::shared_ptr<Task> task; // guarded by mutex
    QWaitCondition wake;
    bool stop = false;

    static QList<Reader*>& leftBehind() // guarded by mutex
    {
        // Never destroyed: a thread still stuck at the program's exit keeps it.
        static auto* readers = new QList<Reader*>;
        return *readers;
    }

protected:
    void run() override
    {
        QMutexLocker locked(&mutex);
        for (;;) {
            while (!task && !stop)
                wake.wait(&mutex);
            if (!task)
                return;
            const std::shared_ptr<Task> current = std::move(task);
            locked.unlock();
            current->read();
            // What the read captured goes now, on this thread.
            current->read = nullptr;
            locked.relock();
            current->done = true;
            busyKeys.remove(current->key);
            if (current->givenUp)
                --leftBehindReads;
            taskDone.wakeAll();
        }
    }
};

FileBatch::FileBatch(Open open) : open(open), outer(innermost)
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
    for (Reader* r : ended) {
        r->wait();
        delete r;
    }
}

FileBatch::~FileBatch()
{
    innermost = outer;
    if (!reader)
        return;
    {
        const QMutexLocker locked(&mutex);
        reader->stop = true;
        reader->wake.wakeOne();
    }
    // Idle between reads: it ends at once.
    reader->wait();
    delete reader;
}

FileBatch* FileBatch::current()
{
    return innermost;
}

bool FileBatch::run(const QString& key, std::function<void()> read)
{
    const auto answered = answers.constFind(key);
    if (answered != answers.constEnd())
        return *answered;
    bool finished = false;
    {
        QMutexLocker locked(&mutex);
        if (givenUp < MaxGivenUp && leftBehindReads < MaxLeftBehind && !busyKeys.contains(key)) {
            if (!reader) {
                reader = new Reader;
                reader->setObjectName(QStringLiteral("FileBatch"));
                reader->start();
            }
            auto task = std::make_shared<Task>();
            task->key = key;
            task->read = std::move(read);
            busyKeys.insert(key);
            reader->task = task;
            reader->wake.wakeOne();
            const QDeadlineTimer deadline(ReadWaitMs);
            while (!task->done && taskDone.wait(&mutex, deadline)) {
            }
            finished = task->done;
            if (!finished) {
                task->givenUp = true;
                ++leftBehindReads;
                ++givenUp;
                reader->stop = true;
                Reader::leftBehind() << reader;
                reader = nullptr;
            }
        }
    }
    answers.insert(key, finished);
    return finished;
}
