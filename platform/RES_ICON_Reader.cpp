#include "RES_ICON_Reader.h"

#include "EzxPath.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>

static void initIconResources()
{
    // The artwork lives in a static library: pull its resources in by hand.
    static const bool done = [] { Q_INIT_RESOURCE(velkor_icons); return true; }();
    Q_UNUSED(done);
}

namespace {

QHash<QString, QPixmap>& cache()
{
    static QHash<QString, QPixmap> icons;
    return icons;
}

QPixmap cached(const QString& file)
{
    auto& icons = cache();
    const auto found = icons.constFind(file);
    if (found != icons.constEnd())
        return *found;
    QPixmap pixmap;
    if (!pixmap.load(file))
        return QPixmap();
    icons.insert(file, pixmap);
    return pixmap;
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
    // Pixmaps need the GUI; a console program gets null icons rather than a crash.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QPixmap();
    initIconResources();

    // Built-in art never changes: one hash lookup per request, as every
    // record of every scan asks for one of these.
    static QHash<QByteArray, QPixmap> builtIns;
    const QByteArray key(name ? name : "");
    const auto known = builtIns.constFind(key);
    if (known != builtIns.constEnd())
        return *known;

    const QString file = QString::fromLocal8Bit(key);
    if (isPlainFileName(file)) {
        const QString builtIn = QStringLiteral(":/velkor/icons/") + QFileInfo(file).completeBaseName()
            + QStringLiteral(".png");
        if (QFileInfo(file).suffix() == QLatin1String("gif") && QFileInfo::exists(builtIn)) {
            const QPixmap pixmap = cached(builtIn);
            builtIns.insert(key, pixmap);
            return pixmap;
        }
        const QString onPhone = EzxPath::resolve(QString::fromLatin1(ICON_DIR) + QLatin1Char('/') + file);
        if (QFileInfo(onPhone).isFile()) {
            const QPixmap pixmap = cached(onPhone);
            if (!pixmap.isNull())
                return pixmap;
        }
    }
    return cached(QStringLiteral(":/velkor/icons/placeholder.png"));
}
