#include "ZConfig.h"

#include "EzxPath.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

ZConfig::ZConfig(const QString& path, bool /*create*/)
{
    // Opened without blocking, then checked: a FIFO never gets a read.
    const int fd = EzxPath::open(path);
    if (fd < 0)
        return;
    struct stat info;
    QFile file;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxFileBytes
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    // Bounded read: the file may have grown since it was measured.
    text = file.read(MaxFileBytes + 1);
    if (text.size() > MaxFileBytes) {
        text.clear();
        return;
    }
    parse();
}

ZConfig::~ZConfig() = default;

// Keeps the text and records where groups, keys and values lie in it: a few
// bytes per entry, and no strings but the group names.
void ZConfig::parse()
{
    const char* const data = text.constData();
    const int size = int(text.size());
    int current = -1;
    for (int start = 0; start < size;) {
        int end = start;
        while (end < size && data[end] != '\n')
            ++end;
        const int next = end + 1;
        int first = start;
        int last = end;
        while (first < last && isBlank(data[first]))
            ++first;
        while (last > first && isBlank(data[last - 1]))
            --last;
        if (first == last || data[first] == '#') {
            start = next;
            continue;
        }
        if (data[first] == '[' && data[last - 1] == ']' && last - first >= 2) {
            const QString name = QString::fromUtf8(data + first + 1, last - first - 2).trimmed();
            const auto found = groupIndex.constFind(name);
            if (found == groupIndex.constEnd()) {
                current = int(groups.size());
                groupIndex.insert(name, current);
                groupNames.append(name);
                groups.emplace_back();
            } else {
                current = *found;
            }
            start = next;
            continue;
        }
        int eq = start;
        while (eq < end && data[eq] != '=')
            ++eq;
        if (current >= 0 && eq < end) {
            int keyFirst = first;
            int keyLast = eq;
            while (keyLast > keyFirst && isBlank(data[keyLast - 1]))
                --keyLast;
            if (keyLast > keyFirst) {
                const int index = int(entries.size());
                entries.push_back({{keyFirst, keyLast - keyFirst}, {eq + 1, end - eq - 1}, -1});
                Group& group = groups[size_t(current)];
                if (group.last >= 0)
                    entries[size_t(group.last)].next = index;
                else
                    group.first = index;
                group.last = index;
            }
        }
        start = next;
    }
    entries.shrink_to_fit();
    groups.shrink_to_fit();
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
    const QByteArray wanted = key.toUtf8();
    const Entry* match = nullptr;
    for (int i = groups[size_t(*found)].first; i >= 0; i = entries[size_t(i)].next) {
        if (view(entries[size_t(i)].key) == wanted)
            match = &entries[size_t(i)];
    }
    return match ? QString::fromUtf8(view(match->value)) : defaultValue;
}
