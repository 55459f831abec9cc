// Linked into the tests of the ThreadSanitizer build only (VELKOR_TSAN).
//
// QMutex tells ThreadSanitizer of its locks and unlocks from its inline
// code, which is compiled into ours; but QWaitCondition::wait() unlocks the
// mutex and locks it again inside Qt, which is not instrumented. Unseen,
// the waiting thread would seem to hold the mutex all along, and whatever a
// woken thread did before waking it would seem to race with it. These
// wrappers tell of that unlock and lock; every access stays checked.
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {

template<typename Function>
Function real(const char* symbol)
{
    return reinterpret_cast<Function>(dlvsym(RTLD_NEXT, symbol, "Qt_6"));
}

template<typename Wait, typename Limit>
bool waitSeen(Wait original, QWaitCondition* condition, QMutex* mutex, Limit limit)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
    const bool woken = original(condition, mutex, limit);
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
    return woken;
}

} // namespace

bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline)
{
    static const auto original = real<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    return waitSeen(original, this, mutex, deadline);
}

bool QWaitCondition::wait(QMutex* mutex, unsigned long time)
{
    static const auto original = real<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    return waitSeen(original, this, mutex, time);
}
