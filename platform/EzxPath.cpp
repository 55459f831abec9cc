#include "EzxPath.h"

#include <QDir>

QString EzxPath::root()
{
    return qEnvironmentVariable("EZX_ROOT");
}

QString EzxPath::resolve(const QString& phonePath)
{
    const QString top = root();
    if (top.isEmpty() || phonePath.isEmpty())
        return phonePath;
    // A relative path (a registry's "Directory" may be one) means the same
    // place on the phone as with a leading "/": Velkor's working directory
    // is no part of the phone. cleanPath folds "/../x" to "/x", so a registry
    // entry cannot point out of the root.
    QString inside = QDir::cleanPath(QLatin1Char('/') + phonePath);
    while (inside.startsWith(QLatin1String("/..")) && (inside.size() == 3 || inside.at(3) == QLatin1Char('/')))
        inside.remove(0, 3);
    if (inside.isEmpty())
        inside = QStringLiteral("/");
    if (top.endsWith(QLatin1Char('/')))
        inside.remove(0, 1);
    return top + inside;
}
