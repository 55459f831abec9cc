// A moment without threads, for tests: while the file named by
// VELKOR_REFUSE_THREADS exists, pthread_create() fails with EAGAIN, as it
// does at a process or memory limit (root is above the process limit, and
// an address-space limit would also stop the sanitizers), and each refusal
// adds a line to that file. Linked into a test program, this definition
// comes before the C library's (and a sanitizer's) for every thread the
// program starts.
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*),
                              void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    const char* const flag = std::getenv("VELKOR_REFUSE_THREADS");
    if (flag && *flag) {
        const int fd = ::open(flag, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            const ssize_t wrote = ::write(fd, "refused\n", 8);
            ::close(fd);
            if (wrote == 8)
                return EAGAIN;
        }
    }
    return next(thread, attributes, run, argument);
}
