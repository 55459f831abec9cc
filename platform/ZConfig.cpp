#include "ZConfig.h"

#include "BoundedFile.h"
#include "EzxPath.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One line of the text: where it ends and where its non-blank part lies.
struct Line
{
    int first; // first non-blank byte
    int last;  // one past the last non-blank byte
    int end;   // the line's '\n', or the end of the text
};

Line lineAt(const char* data, int size, int start)
{
    Line line{start, start, start};
    while (line.end < size && data[line.end] != '\n')
        ++line.end;
    line.last = line.end;
    while (line.first < line.last && isBlank(data[line.first]))
        ++line.first;
    while (line.last > line.first && isBlank(data[line.last - 1]))
        --line.last;
    return line;
}

} // namespace

ZConfig::ZConfig(const QString& path, bool /*create*/)
{
    // Opened without blocking, then checked: a FIFO never gets a read.
    BoundedFile file(EzxPath::open(path), MaxFileBytes);
    if (file.read(text))
        parse();
}

ZConfig::~ZConfig() = default;

// Keeps the text and records where groups, keys and values lie in it: a few
// bytes per entry, and no strings but the group names. Each line is blank, a
// comment, a group's header or an entry of the group opened last.
void ZConfig::parse()
{
    const char* const data = text.constData();
    const int size = int(text.size());
    int current = -1;
    for (int start = 0; start < size;) {
        const Line line = lineAt(data, size, start);
        start = line.end + 1;
        if (line.first == line.last || data[line.first] == '#')
            continue;
        if (data[line.first] == '[' && data[line.last - 1] == ']' && line.last - line.first >= 2)
            current = openGroup(QString::fromUtf8(data + line.first + 1, line.last - line.first - 2).trimmed());
        else if (current >= 0)
            addEntry(current, line.first, line.end);
    }
    entries.shrink_to_fit();
    groups.shrink_to_fit();
}

// The index of the group of that name, made at its first header.
int ZConfig::openGroup(const QString& name)
{
    const auto found = groupIndex.constFind(name);
    if (found != groupIndex.constEnd())
        return *found;
    const int index = int(groups.size());
    groupIndex.insert(name, index);
    groupNames.append(name);
    groups.emplace_back();
    return index;
}

// "key = value" from first (non-blank) to end: the key without its blanks,
// the value all after the first '='. A line without '=' or without a key
// files nothing.
void ZConfig::addEntry(int group, int first, int end)
{
    const char* const data = text.constData();
    int eq = first;
    while (eq < end && data[eq] != '=')
        ++eq;
    int keyLast = eq;
    while (keyLast > first && isBlank(data[keyLast - 1]))
        --keyLast;
    if (eq == end || keyLast == first)
        return;
    const int index = int(entries.size());
    entries.push_back({{first, keyLast - first}, {eq + 1, end - eq - 1}, -1});
    Group& chain = groups[size_t(group)];
    if (chain.last >= 0)
        entries[size_t(chain.last)].next = index;
    else
        chain.first = index;
    chain.last = index;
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
