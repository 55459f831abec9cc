// Linked into the tests of the ThreadSanitizer build only (VELKOR_TSAN).
//
// Qt is not instrumented and QThread::wait() learns that a thread finished
// through a futex-based QMutex, so ThreadSanitizer never sees that the
// thread's last writes come before wait() returns, and reports races on
// everything the thread touched (the object, its stack neighbours, reused
// memory). These two wrappers state that ordering explicitly; every other
// access stays checked.
#include <QThread>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace {

template<typename Function>
Function real(const char* symbol)
{
    return reinterpret_cast<Function>(dlvsym(RTLD_NEXT, symbol, "Qt_6"));
}

} // namespace

void QThread::start(Priority priority)
{
    static const auto original = real<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    // finished() is emitted on the thread itself, after run() and before
    // wait() may return.
    connect(this, &QThread::finished, this, [this] { __tsan_release(this); }, Qt::DirectConnection);
    original(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto original = real<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool finished = original(this, deadline);
    if (finished)
        __tsan_acquire(this);
    return finished;
}
