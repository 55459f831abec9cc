#ifndef LANGUAGECHOICE_H
#define LANGUAGECHOICE_H

#include <QString>

class QCoreApplication;

// Which of a program's translations to show: its catalogues are compiled in
// under :/i18n/ as <catalogue>_<language>[_<territory>].qm, and its texts are
// written in English, which has a catalogue of its own with nothing in it
// (<catalogue>_en.qm).
//
// The user's languages are taken in the order the locale lists them
// (QLocale::system().uiLanguages(): LANGUAGE, else LC_ALL, LC_MESSAGES,
// LANG). The first one the program speaks wins, English included: a list
// that names English before German shows English even where a German
// catalogue exists. A language the program does not speak is passed over; a
// list with none it speaks shows English.
// Qt's own lookup (QTranslator::load() with the locale) gives exactly that,
// once English has its empty catalogue: it walks the same list, each
// language from its longest form to its shortest ("zh_Hans_CN", "zh_Hans",
// "zh"), and stops at the first catalogue it finds, the English one too.
class LanguageChoice
{
public:
    // Installs, for every catalogue under :/i18n/, the translation chosen for
    // the user's languages (none: the English texts). Call it before any
    // window exists; the translators belong to app.
    static void install(QCoreApplication* app);

    // The name of the file in folder that gives catalogue in the user's
    // languages ("velkor_pt_BR.qm"; "velkor_en.qm" when English comes first),
    // or an empty string when none is spoken.
    static QString file(const QString& catalogue, const QString& folder);
};

#endif
