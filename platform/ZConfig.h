#ifndef ZCONFIG_H
#define ZCONFIG_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// Reader of the phone's grouped key/value files (registries).
//
// Syntax: "[group]" lines open a group, "key = value" lines fill it, lines
// whose first non-blank character is '#' are comments, anything else is
// skipped. Blanks are ASCII white space. The value is the raw text after the
// first '=' (no escapes, no lists; callers trim it). Groups are listed in file
// order; a group named twice is one group; a later duplicate key wins. A file
// that is missing, unreadable, not a regular file or larger than MaxFileBytes
// has no groups, and so does one EzxPath::open() refuses (on a simulated
// phone, one outside its root). Text is UTF-8.
// The whole file is read by the constructor, which may run on any thread;
// nothing is written back.
class ZConfig
{
public:
    // Real registries hold a few kilobytes. A refresh reads three, and each
    // group costs the catalogue some hundreds of bytes and microseconds: at
    // this size a refresh stays within a few tenths of a second and a few
    // tens of megabytes, however small the groups.
    static constexpr qint64 MaxFileBytes = 256 * 1024;

    // The flag is accepted for compatibility with the phone's reader and has
    // no effect: this reader never creates or writes files.
    explicit ZConfig(const QString& path, bool create = false);
    ~ZConfig();

    void getGroupsKeyList(QStringList& groups) const;
    QString readEntry(const QString& group, const QString& key,
                      const QString& defaultValue = QString()) const;

    // Calls visit(value) once for each group, in file order; value(key) is
    // that group's entry for key, trimmed, or "" when it has none. Built on
    // the two members above, so a port has nothing more to provide.
    template<typename Visit>
    void forEachGroup(Visit visit) const
    {
        QStringList groups;
        getGroupsKeyList(groups);
        for (const QString& group : groups)
            visit([&](const char* key) { return readEntry(group, QString::fromLatin1(key)).trimmed(); });
    }

private:
    // A piece of text, by byte offset and length.
    struct Span
    {
        int start;
        int size;
    };
    // Entries of a group form a chain in file order, also across the places
    // where a group named twice is opened.
    struct Entry
    {
        Span key;
        Span value;
        int next;
    };
    struct Group
    {
        int first = -1;
        int last = -1;
    };

    void parse();
    int openGroup(const QString& name);
    void addEntry(int group, int first, int end);
    QByteArrayView view(Span span) const { return QByteArrayView(text.constData() + span.start, span.size); }

    QByteArray text;
    QStringList groupNames;
    QHash<QString, int> groupIndex;
    std::vector<Group> groups;
    std::vector<Entry> entries;
};

#endif
