#ifndef ICONFILE_H
#define ICONFILE_H

#include "FileBatch.h"

#include <QPixmap>
#include <QString>

// Icon image files as the phone's lists show them.
//
// load() gives the image in a file, scaled down (aspect kept) to fit
// ShownSide x ShownSide, the size of a list entry's icon; a smaller image
// keeps its own size. It gives a null pixmap when the file is not a regular
// file, is larger than MaxFileBytes, cannot be read or decoded, or whose
// header does not say it holds at most MaxPixels pixels (nothing beyond the
// header is decoded then).
// The file is read in the current FileBatch (one of its own, opening files
// with open, when there is none), by that batch's rules: a read that hangs
// gives a null pixmap, and so does every later load() of that file until the
// read has ended. There is one cache of what load() gave, by path and the
// file's identity (device, inode, size, modification time): a file unchanged
// since gives the same pixmap without being read again, a changed one its
// new image. readAhead() starts, in the current batch, the reads of every
// file in the cache, for the load() calls to come, which then wait for those
// reads instead of handing each file over on its own; what has not been
// loaded since the readAhead() before leaves the cache. GUI thread only;
// without a QGuiApplication every load() gives a null pixmap and
// readAhead() reads nothing, and pixmaps handed out end with the application.
class IconFile
{
public:
    static constexpr int ShownSide = 48;
    static constexpr qint64 MaxPixels = 1024 * 1024;
    // Room for MaxPixels of 32 bits, stored without any compression.
    static constexpr qint64 MaxFileBytes = 5 * 1024 * 1024;

    static QPixmap load(const QString& path, FileBatch::Open open);
    static void readAhead();
};

#endif
