#ifndef TSCATALOGUE_H
#define TSCATALOGUE_H

#include <QHash>
#include <QString>
#include <QStringList>

// The translations a Qt Linguist .ts file gives, by context and source text,
// for tests that check what a window shows against what its file says.
class TsCatalogue
{
public:
    // Reads path; false, with error() saying why, when it cannot be read or
    // is not well formed (what was read up to the fault is kept).
    bool load(const QString& path);
    QString error() const { return loadError; }
    bool isEmpty() const { return translations.isEmpty(); }

    // The finished translation; empty when it is unfinished or not listed.
    QString translation(const QString& context, const QString& source) const;
    // The source texts listed under context.
    QStringList sources(const QString& context) const;

private:
    static QString key(const QString& context, const QString& source);

    QHash<QString, QString> translations; // by key(context, source)
    QString loadError;
};

#endif
