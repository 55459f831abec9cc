#include "BoundedFile.h"

#include <unistd.h>

BoundedFile::BoundedFile(int fd, qint64 maxBytes) : maxBytes(maxBytes)
{
    if (fd < 0)
        return;
    // Checked on the open file, before any read: what lies at the path may
    // change meanwhile, what was opened does not.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    regular = true;
}

bool BoundedFile::read(QByteArray& content)
{
    content.clear();
    if (!regular)
        return false;
    // One byte beyond the bound tells a file that has grown since.
    content = file.read(maxBytes + 1);
    if (content.size() > maxBytes || file.error() != QFileDevice::NoError) {
        content.clear();
        return false;
    }
    return true;
}
