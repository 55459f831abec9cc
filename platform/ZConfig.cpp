#include "ZConfig.h"

#include <QFile>
#include <QFileInfo>

ZConfig::ZConfig(const QString& path, bool /*create*/)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxFileBytes)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    parse(file.readAll());
}

ZConfig::~ZConfig() = default;

void ZConfig::parse(const QByteArray& text)
{
    int current = -1; // index, not pointer: groups grows while we parse
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QString line = QString::fromUtf8(text.constData() + start, end - start);
        start = end + 1;

        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            auto found = groupIndex.constFind(name);
            int index;
            if (found == groupIndex.constEnd()) {
                index = groups.size();
                groupIndex.insert(name, index);
                groupNames.append(name);
                groups.append(QHash<QString, QString>());
            } else {
                index = *found;
            }
            current = index;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (current < 0 || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!key.isEmpty())
            groups[current].insert(key, line.mid(eq + 1));
    }
}

void ZConfig::getGroupsKeyList(QStringList& list) const
{
    list = groupNames;
}

QString ZConfig::readEntry(const QString& group, const QString& key,
                           const QString& defaultValue) const
{
    const auto found = groupIndex.constFind(group);
    if (found == groupIndex.constEnd())
        return defaultValue;
    const auto& entries = groups.at(*found);
    const auto value = entries.constFind(key);
    return value == entries.constEnd() ? defaultValue : *value;
}
