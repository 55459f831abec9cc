/*
 * Picks at most one compiled-in translation per catalogue and installs it. install() lists the .qm
 * files once, derives the catalogue names from them and asks file() about each with the same
 * ordered languages. file() only compares strings, so its answer depends on its arguments alone.
 */
#include "LanguageChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSet>
#include <QTranslator>

namespace {

const QLatin1Char separator('_');

} // namespace

QString LanguageChoice::file(const QString& catalogue, const QStringList& languages, const QStringList& files)
{
    for (const QString& language : languages) {
        QString name = language;
        name.replace(QLatin1Char('-'), separator);
        // The texts as written.
        if (name.section(separator, 0, 0).compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
            return QString();
        // "zh_Hans_CN", then "zh_Hans", then "zh".
        for (;;) {
            const QString candidate = catalogue + separator + name + QLatin1String(".qm");
            if (files.contains(candidate))
                return candidate;
            // "zh_Hans_CN" is cut at 7, then at 2; then no separator is left and the next language
            // gets its turn.
            const int cut = name.lastIndexOf(separator);
            if (cut <= 0)
                break;
            name.truncate(cut);
        }
    }
    return QString();
}

void LanguageChoice::install(QCoreApplication* app)
{
    const QString folder = QStringLiteral(":/i18n");
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.qm")}, QDir::Files);
    // A set, since "velkor_de.qm" and "velkor_pt_BR.qm" both give "velkor". Names end at the first
    // underscore, so a catalogue's own name must not contain one.
    QSet<QString> catalogues;
    for (const QString& f : files)
        catalogues.insert(f.section(separator, 0, 0));
    const QStringList languages = QLocale::system().uiLanguages();
    for (const QString& catalogue : std::as_const(catalogues)) {
        const QString chosen = file(catalogue, languages, files);
        if (chosen.isEmpty())
            continue;
        auto* translator = new QTranslator(app);
        if (translator->load(chosen, folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}
