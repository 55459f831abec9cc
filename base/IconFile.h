#ifndef ICONFILE_H
#define ICONFILE_H

#include <QPixmap>
#include <QString>
#include <QStringList>

// Icon image files as the phone's lists show them.
//
// load() gives the image in a file, scaled down (aspect kept) to fit
// ShownSide x ShownSide, the size of a list entry's icon; a smaller image
// keeps its own size. It gives a null pixmap when the file is not a regular
// file, is larger than MaxFileBytes, cannot be read or decoded, or whose
// header does not say it holds at most MaxPixels pixels (nothing beyond the
// header is decoded then).
// It never keeps the caller waiting longer than ReadWaitMs: a file that takes
// longer (a hung file system) gives a null pixmap, and so does every later
// load() of it until that read has ended. Once MaxReads reads hang so, every
// load() gives a null pixmap at once until one of them ends: no more threads
// are tied up. A file unchanged since an earlier load() (same file, size and
// modification time) is not decoded again.
// prefetch() hands several files to the reading thread in one go, for the
// load() calls about to come, which then take what it read without another
// hand-off (a few tens of microseconds each); what no load() takes before
// the next prefetch() is dropped. GUI thread only; without a
// QGuiApplication every load() gives a null pixmap.
class IconFile
{
public:
    static constexpr int ShownSide = 48;
    static constexpr qint64 MaxPixels = 1024 * 1024;
    // Room for MaxPixels of 32 bits, stored without any compression.
    static constexpr qint64 MaxFileBytes = 5 * 1024 * 1024;
    static constexpr int ReadWaitMs = 200;
    static constexpr int MaxReads = 2;

    static QPixmap load(const QString& path);
    static void prefetch(const QStringList& paths);
};

#endif
