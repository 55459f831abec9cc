#include "IconFile.h"

#include "BoundedFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>

#include <memory>
#include <optional>
#include <sys/stat.h>

// The build asks for 64-bit file offsets, inode numbers and times (CMake):
// without them a 32-bit phone cannot stat a file past 2 GiB or an inode
// number past 2^32, and every time ends in 2038.
static_assert(sizeof(off_t) == 8, "32-bit off_t: build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(ino_t) == 8, "32-bit ino_t: build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) == 8, "32-bit time_t: build with _TIME_BITS=64");

namespace {

// What tells a file from its earlier self.
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {0, 0};

    bool operator==(const Identity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size
            && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// What a read on the reading thread found, for the GUI thread once it ended.
struct Found
{
    std::optional<Identity> known; // the cache's, given to the read
    bool ran = false;
    bool regular = false; // a plain file within MaxFileBytes
    Identity identity;
    bool unchanged = false;
    QImage image;
};

// The one cache: pixmaps handed out, by path, with the file they came from.
// GUI thread only; emptied when it grows past a few hundred entries, and
// when the application ends (pixmaps must not outlive it).
struct Shown
{
    Identity identity;
    QPixmap pixmap;
    quint64 readIn = 0; // the batch that read it last
    bool used = true;   // loaded since the last readAhead()
    std::shared_ptr<Found> ahead; // the read readAhead() started
    quint64 aheadIn = 0;          // in this batch
};
QHash<QString, Shown> shown;
constexpr int maxShown = 256;

void forgetShown()
{
    shown.clear();
}

// On the reading thread. Opened without blocking, then checked: a FIFO or a
// device named as an icon never gets a read.
void readIcon(const int fd, Found& found)
{
    found.ran = true;
    BoundedFile file(fd, IconFile::MaxFileBytes);
    if (!file.isRegular())
        return;
    found.regular = true;
    const struct stat& info = file.status();
    found.identity = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    if (found.known && *found.known == found.identity) {
        found.unchanged = true;
        return;
    }
    // The bytes first, decoded afterwards: a read that hangs then holds no
    // lock of the image decoders, which every other decode needs.
    QByteArray bytes;
    if (!file.read(bytes))
        return;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size(); // from the header alone
    if (size.isValid() && qint64(size.width()) * size.height() <= IconFile::MaxPixels) {
        if (size.width() > IconFile::ShownSide || size.height() > IconFile::ShownSide)
            reader.setScaledSize(size.scaled(IconFile::ShownSide, IconFile::ShownSide, Qt::KeepAspectRatio));
        found.image = reader.read();
    }
}

} // namespace

QPixmap IconFile::load(const QString& path, FileBatch::Open open)
{
    // Pixmaps need the GUI: a console program gets none, and reads nothing.
    if (path.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QPixmap();
    std::optional<FileBatch> own;
    FileBatch* batch = FileBatch::current();
    if (!batch)
        batch = &own.emplace(open);

    std::shared_ptr<Found> found;
    const auto cached = shown.find(path);
    if (cached != shown.end()) {
        cached->used = true;
        // Read in this batch already: every record showing it shares it.
        if (cached->readIn == batch->serial())
            return cached->pixmap;
        if (cached->aheadIn == batch->serial())
            found = cached->ahead;
        cached->ahead.reset();
    }
    if (!found) {
        found = std::make_shared<Found>();
        if (cached != shown.end())
            found->known = cached->identity;
    }
    const FileBatch::Open opener = batch->opener();
    if (!batch->run(path, [found, opener, path] { readIcon(opener(path), *found); }))
        return QPixmap();
    if (!found->ran) // read earlier in this batch: the cache says what it found
        return shown.value(path).pixmap;
    if (!found->regular) {
        shown.remove(path);
        return QPixmap();
    }
    if (found->unchanged) {
        // Unless the cache was emptied since the read began.
        const auto same = shown.find(path);
        if (same == shown.end())
            return QPixmap();
        same->readIn = batch->serial();
        return same->pixmap;
    }
    if (shown.size() >= maxShown)
        shown.clear();
    if (shown.isEmpty()) {
        qRemovePostRoutine(forgetShown); // once per application
        qAddPostRoutine(forgetShown);
    }
    // Refusals are kept too: a file that is no image is not read again
    // while it stays as it is.
    const QPixmap pixmap = found->image.isNull() ? QPixmap() : QPixmap::fromImage(found->image);
    shown.insert(path, Shown{found->identity, pixmap, batch->serial()});
    return pixmap;
}

void IconFile::readAhead()
{
    FileBatch* batch = FileBatch::current();
    if (!batch || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const FileBatch::Open opener = batch->opener();
    for (auto entry = shown.begin(); entry != shown.end();) {
        if (!entry->used) {
            entry = shown.erase(entry);
            continue;
        }
        entry->used = false;
        auto found = std::make_shared<Found>();
        found->known = entry->identity;
        entry->ahead = found;
        entry->aheadIn = batch->serial();
        const QString path = entry.key();
        batch->start(path, [found, opener, path] { readIcon(opener(path), *found); });
        ++entry;
    }
}
