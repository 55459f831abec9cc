#ifndef EZXPATH_H
#define EZXPATH_H

#include <QString>

// Where the phone's files live on this machine.
//
// Every phone path Velkor reads (registries, download folders, icon files
// named by registries, the kernel log) goes through resolve() before it is
// opened, and is opened with open(). With EZX_ROOT unset both leave paths
// as they are, as on the phone. With EZX_ROOT set (a simulated phone on a
// desktop) every non-empty path resolves inside that folder: an absolute
// path is taken below it, a relative one as relative to the phone's root,
// and ".." cannot climb out; open() then opens only a file that lies inside
// the root once every symbolic link on the way is followed, checked on the
// file opened. An empty path stays empty. The process table, kill and
// /proc/<pid> are always the real machine's.
class EzxPath
{
public:
    static QString resolve(const QString& phonePath);

    // A path resolve() gave, opened read-only and close-on-exec without
    // blocking (a FIFO or a device opens at once), or -1 with errno set.
    // Any thread.
    static int open(const QString& path);

    // Desktop stand-in only: the simulated phone's root folder, or an empty
    // string on a real phone.
    static QString root();
};

#endif
