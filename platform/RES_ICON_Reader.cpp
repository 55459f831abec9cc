#include "RES_ICON_Reader.h"

#include "EzxPath.h"
#include "IconFile.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>

#include <cstring>
#include <iterator>
#include <optional>

static void initIconResources()
{
    // The artwork lives in a static library: pull its resources in by hand.
    static const bool done = [] { Q_INIT_RESOURCE(velkor_icons); return true; }();
    Q_UNUSED(done);
}

namespace {

// The built-in art, decoded once while the application lives, by the name
// asked for (every record of every scan asks for one of a few names) and by
// resource path. It is part of the program and never changes; icon files on
// the phone are IconFile's to cache.
QHash<QByteArray, QPixmap> builtIns;
QHash<QString, QPixmap> resources;
bool cleanupRegistered = false;

// The built-in names asked for last, in front of builtIns: a scan asks for
// one of two or three names for every process, and comparing a short name
// costs less than hashing it. Filled only from builtIns, so only while a GUI
// application exists.
struct Recent
{
    QByteArray name;
    std::optional<QPixmap> pixmap; // no pixmap may be made before the GUI application
};
Recent recent[4];
int nextRecent = 0;

const QPixmap* recentIcon(const char* name, qsizetype length)
{
    for (const Recent& r : recent) {
        if (r.pixmap && r.name.size() == length && std::memcmp(r.name.constData(), name, size_t(length)) == 0)
            return &*r.pixmap;
    }
    return nullptr;
}

void rememberRecent(const QByteArray& name, const QPixmap& pixmap)
{
    recent[nextRecent] = {name, pixmap};
    nextRecent = (nextRecent + 1) % int(std::size(recent));
}

// Pixmaps belong to the GUI application: none may outlive it.
void clearCaches()
{
    builtIns.clear();
    resources.clear();
    for (Recent& r : recent)
        r = Recent();
    cleanupRegistered = false;
}

template<typename Key>
QPixmap remember(QHash<Key, QPixmap>& cache, const Key& key, const QPixmap& pixmap)
{
    if (!cleanupRegistered) {
        qAddPostRoutine(clearCaches);
        cleanupRegistered = true;
    }
    cache.insert(key, pixmap);
    return pixmap;
}

QPixmap resource(const QString& path)
{
    const auto known = resources.constFind(path);
    if (known != resources.constEnd())
        return *known;
    QPixmap pixmap;
    pixmap.load(path);
    return remember(resources, path, pixmap);
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

} // namespace

RES_ICON_Reader::RES_ICON_Reader() = default;
RES_ICON_Reader::~RES_ICON_Reader() = default;

QPixmap RES_ICON_Reader::getIcon(const char* name, bool /*flag*/)
{
    const char* const text = name ? name : "";
    const qsizetype length = qsizetype(qstrlen(text));
    // Every record of a scan asks for an icon: the last few come first.
    if (const QPixmap* again = recentIcon(text, length))
        return *again;

    // Pixmaps need the GUI; a console program gets null icons rather than a crash.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QPixmap();
    initIconResources();

    // Looked up where the name lies.
    const auto known = builtIns.constFind(QByteArray::fromRawData(text, length));
    if (known != builtIns.constEnd()) {
        rememberRecent(known.key(), *known);
        return *known;
    }
    const QByteArray key(text);

    const QString file = QString::fromLocal8Bit(key);
    if (isPlainFileName(file)) {
        const QString builtIn = QStringLiteral(":/velkor/icons/") + QFileInfo(file).completeBaseName()
            + QStringLiteral(".png");
        if (QFileInfo(file).suffix() == QLatin1String("gif") && QFileInfo::exists(builtIn)) {
            const QPixmap pixmap = remember(builtIns, key, resource(builtIn));
            rememberRecent(key, pixmap);
            return pixmap;
        }

        const QString onPhone = EzxPath::resolve(QString::fromLatin1(ICON_DIR) + QLatin1Char('/') + file);
        const QPixmap pixmap = IconFile::load(onPhone, &EzxPath::open);
        // Not there, no image, too large or too slow: the placeholder.
        if (!pixmap.isNull())
            return pixmap;
    }
    return resource(QStringLiteral(":/velkor/icons/placeholder.png"));
}
