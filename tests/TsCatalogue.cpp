/*
 * Reads a .ts file into one hash keyed by context and source text, which the lookups then search.
 * load() empties the hash and the error first, so an object can be loaded again and holds only the
 * last file.
 */
#include "TsCatalogue.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {
// Neither a context nor a source text holds it.
const QChar separator = QLatin1Char('\x1f');
}

QString TsCatalogue::key(const QString& context, const QString& source)
{
    return context + separator + source;
}

bool TsCatalogue::load(const QString& path)
{
    translations.clear();
    loadError.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loadError = QStringLiteral("cannot read ") + path;
        return false;
    }
    QXmlStreamReader xml(&file);
    QString context, source, translation;
    bool finished = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation")) {
                // A finished translation carries no type attribute; one marked with a type, such
                // as "unfinished", is stored as empty text.
                finished = xml.attributes().value(QLatin1String("type")).isEmpty();
                translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // Filed at the end of the message, when its parts have been read. An unfinished one is
            // filed too, so that sources() lists it. The context is not cleared, as it holds for
            // the messages that follow.
            translations.insert(key(context, source), finished ? translation : QString());
            // A message without a translation must not take the last one's.
            source.clear();
            translation.clear();
        }
    }
    if (xml.hasError())
        loadError = path + QStringLiteral(": ") + xml.errorString();
    return loadError.isEmpty();
}

QString TsCatalogue::translation(const QString& context, const QString& source) const
{
    return translations.value(key(context, source));
}

QStringList TsCatalogue::sources(const QString& context) const
{
    // With the separator in the prefix, "Main" does not also match the entries of "MainWindow".
    // The result comes in the hash's order, not the file's.
    const QString prefix = context + separator;
    QStringList listed;
    for (auto it = translations.cbegin(); it != translations.cend(); ++it)
        if (it.key().startsWith(prefix))
            listed << it.key().mid(prefix.size());
    return listed;
}
