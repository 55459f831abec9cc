#ifndef EZXPATH_H
#define EZXPATH_H

#include <QString>

// Where the phone's files live on this machine.
//
// Every phone path Velkor reads (registries, download folders, icon files
// named by registries, the kernel log) goes through resolve() before it is
// opened. With EZX_ROOT unset the path comes back unchanged, as on the phone.
// With EZX_ROOT set (a simulated phone on a desktop) every non-empty path
// comes back inside that folder: an absolute path is taken below it, a
// relative one as relative to the phone's root, and ".." cannot climb out.
// An empty path stays empty. The process table, kill and /proc/<pid> are
// always the real machine's.
class EzxPath
{
public:
    static QString resolve(const QString& phonePath);

    // Desktop stand-in only: the simulated phone's root folder, or an empty
    // string on a real phone.
    static QString root();
};

#endif
