// A file on a hung file system, for tests: read() of any file whose path
// contains the text in VELKOR_HANG_READS never returns (the thread sleeps
// until the process ends). This machine cannot hang a real file system
// without FUSE; linked into a test program, this definition of read() comes
// before the C library's for every read the program makes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool hangs(int fd)
{
    const char* const marker = std::getenv("VELKOR_HANG_READS");
    if (!marker || !*marker)
        return false;
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = readlink(link, target, sizeof target - 1);
    if (size <= 0)
        return false;
    target[size] = '\0';
    return std::strstr(target, marker) != nullptr;
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    if (hangs(fd)) {
        for (;;)
            pause();
    }
    return next(fd, buffer, count);
}
