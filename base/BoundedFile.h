#ifndef BOUNDEDFILE_H
#define BOUNDEDFILE_H

#include <QByteArray>
#include <QFile>

#include <sys/stat.h>

// A small file of the phone read whole, within a bound on its size.
//
// The constructor takes a descriptor opened without blocking (O_NONBLOCK: a
// FIFO or a device in the file's place must have opened at once), or -1,
// and owns it from then on. isRegular() says whether it names a regular file
// of at most maxBytes; only then is status() its fstat() and does read()
// read anything: nothing else (a FIFO, a device, a folder) ever gets a read.
// read() gives the whole file, or nothing and false when it has grown past
// maxBytes since it was measured, or cannot be read: never more than
// maxBytes + 1 bytes are read. A read may block as long as the file system
// does; callers that must not wait read on a thread of their own.
class BoundedFile
{
public:
    BoundedFile(int fd, qint64 maxBytes);
    BoundedFile(const BoundedFile&) = delete;
    BoundedFile& operator=(const BoundedFile&) = delete;

    bool isRegular() const { return regular; }
    const struct stat& status() const { return info; }
    bool read(QByteArray& content);

private:
    QFile file;
    struct stat info = {};
    qint64 maxBytes;
    bool regular = false;
};

#endif
