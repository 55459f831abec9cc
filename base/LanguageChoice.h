#ifndef LANGUAGECHOICE_H
#define LANGUAGECHOICE_H

#include <QStringList>

class QCoreApplication;

// Which of a program's translations to show: its catalogues are compiled in
// under :/i18n/ as <catalogue>_<language>[_<territory>].qm, and its texts are
// written in English.
//
// The user's languages are taken in the order the locale lists them
// (QLocale::system().uiLanguages(): LANGUAGE, else LC_ALL, LC_MESSAGES,
// LANG). The first one the program speaks wins, English included: a list
// that names English before German shows English even where a German
// catalogue exists. A language the program does not speak is passed over; a
// list with none it speaks shows English.
class LanguageChoice
{
public:
    // Installs, for every catalogue under :/i18n/, the translation chosen for
    // the user's languages (none: the English texts). Call it before any
    // window exists; the translators belong to app.
    static void install(QCoreApplication* app);

    // The file among files (names such as "velkor_pt_BR.qm") that gives
    // catalogue in the first of languages (BCP 47 tags such as "pt-BR", or
    // "pt_BR") it has; a language is also matched by its shorter forms
    // ("de-AT" by "de"). Empty when English comes first or none matches.
    static QString file(const QString& catalogue, const QStringList& languages, const QStringList& files);
};

#endif
