// Linked into the tests of the ThreadSanitizer build only (VELKOR_TSAN).
//
// QMutex tells ThreadSanitizer of its locks and unlocks from its inline
// code, which is compiled into ours; but QWaitCondition::wait() unlocks the
// mutex and locks it again inside Qt, which is not instrumented. Unseen,
// the waiting thread would seem to hold the mutex all along, and whatever a
// woken thread did before waking it would seem to race with it. These
// wrappers tell of that unlock and lock for the waits of our own code (Qt's
// own waits lock in Qt, unseen too, and stay untold); every access stays
// checked.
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

// Whether the code at this address is in the program that holds this file,
// which is instrumented, rather than in a library such as Qt.
bool inThisProgram(void* address)
{
    Dl_info caller;
    Dl_info self;
    return dladdr(address, &caller) != 0 && dladdr(reinterpret_cast<void*>(&inThisProgram), &self) != 0
        && caller.dli_fbase == self.dli_fbase;
}

template<typename Wait, typename Limit>
bool waitSeen(bool ours, Wait original, QWaitCondition* condition, QMutex* mutex, Limit limit)
{
    if (ours) {
        __tsan_mutex_pre_unlock(mutex, 0);
        __tsan_mutex_post_unlock(mutex, 0);
    }
    const bool woken = original(condition, mutex, limit);
    if (ours) {
        __tsan_mutex_pre_lock(mutex, 0);
        __tsan_mutex_post_lock(mutex, 0, 0);
    }
    return woken;
}

} // namespace

bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline)
{
    static const auto original = real<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    return waitSeen(inThisProgram(__builtin_return_address(0)), original, this, mutex, deadline);
}

bool QWaitCondition::wait(QMutex* mutex, unsigned long time)
{
    static const auto original = real<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    return waitSeen(inThisProgram(__builtin_return_address(0)), original, this, mutex, time);
}
