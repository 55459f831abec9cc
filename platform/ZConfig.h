#ifndef ZCONFIG_H
#define ZCONFIG_H

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Reader of the phone's grouped key/value files (registries).
//
// Syntax: "[group]" lines open a group, "key = value" lines fill it, lines
// whose first non-blank character is '#' are comments, anything else is
// skipped. The value is the raw text after the first '=' (no escapes, no
// lists; callers trim it). Groups are listed in file order; a group named
// twice is one group; a later duplicate key wins. A file that is missing,
// unreadable, not a regular file or larger than MaxFileBytes has no groups.
// Text is UTF-8.
// The whole file is read by the constructor; nothing is written back.
class ZConfig
{
public:
    // Real registries hold a few kilobytes. Parsed entries take some 40 times
    // the file's size, so a runaway file is refused rather than read.
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;

    // The flag is accepted for compatibility with the phone's reader and has
    // no effect: this reader never creates or writes files.
    explicit ZConfig(const QString& path, bool create = false);
    ~ZConfig();

    void getGroupsKeyList(QStringList& groups) const;
    QString readEntry(const QString& group, const QString& key,
                      const QString& defaultValue = QString()) const;

private:
    void parse(const QByteArray& text);

    QStringList groupNames;
    QHash<QString, int> groupIndex;
    QVector<QHash<QString, QString>> groups;
};

#endif
