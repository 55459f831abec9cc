// The translation a program shows for the user's list of languages: the
// first language it speaks wins, English (its texts as written) included.
// The lists are those QLocale::system().uiLanguages() gives for the locales
// named in each row.

#include "LanguageChoice.h"

#include <QTest>

class tst_LanguageChoice : public QObject
{
    Q_OBJECT

private slots:
    void file_data();
    void file();
};

void tst_LanguageChoice::file_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("expected");

    // LANG=de_DE.UTF-8
    QTest::newRow("German") << QStringList{"de-DE", "de-Latn-DE", "de"} << "velkor_de.qm";
    // LANG=zh_CN.UTF-8: the territory is part of the catalogue's name.
    QTest::newRow("Chinese") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << "velkor_zh_CN.qm";
    // LANGUAGE=pt: the territory the locale database adds finds pt_BR.
    QTest::newRow("Portuguese, bare") << QStringList{"pt", "pt-Latn-BR", "pt-BR"} << "velkor_pt_BR.qm";
    // LANG=de_AT.UTF-8: the shorter form.
    QTest::newRow("Austrian German") << QStringList{"de-AT", "de-Latn-AT"} << "velkor_de.qm";
    // LANG=pt_PT.UTF-8: no catalogue for it and no bare "pt" one.
    QTest::newRow("European Portuguese") << QStringList{"pt-PT", "pt-Latn-PT"} << "";
    // LANGUAGE=en_US:de, LANGUAGE=en:de
    QTest::newRow("English before German") << QStringList{"en-US", "en-Latn-US", "en", "de", "de-Latn-DE", "de-DE"} << "";
    QTest::newRow("bare English before German") << QStringList{"en", "en-Latn-US", "en-US", "de", "de-Latn-DE", "de-DE"} << "";
    // LANGUAGE=zh_CN:de
    QTest::newRow("Chinese before German") << QStringList{"zh-CN", "zh-Hans-CN", "zh", "de", "de-Latn-DE", "de-DE"} << "velkor_zh_CN.qm";
    // LANGUAGE=sw:fr: a language without a catalogue is passed over.
    QTest::newRow("Swahili, then French") << QStringList{"sw-KE", "sw-Latn-KE", "sw", "fr", "fr-Latn-FR", "fr-FR"} << "velkor_fr.qm";
    // LANGUAGE=sw:en:fr
    QTest::newRow("Swahili, English, French") << QStringList{"sw", "en", "fr"} << "";
    // LANG=C.UTF-8
    QTest::newRow("C") << QStringList{"C"} << "";
    QTest::newRow("nothing") << QStringList{} << "";
    // Another catalogue's file is not this one's.
    QTest::newRow("Russian, only the phone's") << QStringList{"ru-RU", "ru"} << "";
}

void tst_LanguageChoice::file()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, expected);
    const QStringList files{"phone_de.qm", "phone_ru.qm", "velkor_de.qm", "velkor_fr.qm", "velkor_pt_BR.qm", "velkor_zh_CN.qm"};
    QCOMPARE(LanguageChoice::file("velkor", languages, files), expected);
}

QTEST_APPLESS_MAIN(tst_LanguageChoice)

#include "tst_LanguageChoice.moc"
