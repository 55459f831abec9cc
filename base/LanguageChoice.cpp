#include "LanguageChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTranslator>

#include <memory>

namespace {

const QString separator = QStringLiteral("_");

// The catalogue's translation for the user's languages; not loaded when none
// is spoken.
std::unique_ptr<QTranslator> load(const QString& catalogue, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale::system(), catalogue, separator, folder))
        return nullptr;
    return translator;
}

} // namespace

QString LanguageChoice::file(const QString& catalogue, const QString& folder)
{
    const std::unique_ptr<QTranslator> translator = load(catalogue, folder);
    return translator ? QFileInfo(translator->filePath()).fileName() : QString();
}

void LanguageChoice::install(QCoreApplication* app)
{
    const QString folder = QStringLiteral(":/i18n");
    QSet<QString> catalogues;
    for (const QString& f : QDir(folder).entryList({QStringLiteral("*.qm")}, QDir::Files))
        catalogues.insert(f.section(separator, 0, 0));
    for (const QString& catalogue : std::as_const(catalogues)) {
        std::unique_ptr<QTranslator> translator = load(catalogue, folder);
        // English has nothing to translate.
        if (!translator || translator->isEmpty())
            continue;
        translator->setParent(app);
        QCoreApplication::installTranslator(translator.release());
    }
}
