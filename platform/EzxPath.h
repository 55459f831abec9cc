#ifndef EZXPATH_H
#define EZXPATH_H

#include <QString>

// Where the phone's fixed files live on this machine.
//
// Every absolute phone path (registries, download folders, icon files named by
// registries, the kernel log) goes through resolve() before it is opened.
// With EZX_ROOT unset the path comes back unchanged, as on the phone. With
// EZX_ROOT set (a simulated phone on a desktop) it is taken below that folder;
// ".." cannot climb out of it. Relative paths are returned unchanged.
// The process table, kill and /proc/<pid> are always the real machine's.
class EzxPath
{
public:
    static QString resolve(const QString& phonePath);

    // The simulated phone's root folder, or an empty string on a real phone.
    static QString root();
};

#endif
