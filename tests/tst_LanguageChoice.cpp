// The translation a program shows for the user's list of languages: the
// first language it speaks wins, English (its texts as written) included.
// Each row's locale is the environment of a run of this program of its own,
// as the system locale is read once per process; the catalogues are the
// empty ones in tests/data/i18n, named as the build names the real ones.

#include "LanguageChoice.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>

class tst_LanguageChoice : public QObject
{
    Q_OBJECT

private slots:
    void file_data();
    void file();
};

void tst_LanguageChoice::file_data()
{
    QTest::addColumn<QString>("language"); // LANGUAGE; empty: unset
    QTest::addColumn<QString>("lang");     // LANG
    QTest::addColumn<QString>("expected");

    QTest::newRow("German") << "" << "de_DE.UTF-8" << "velkor_de.qm";
    // The territory is part of the catalogue's name.
    QTest::newRow("Chinese") << "" << "zh_CN.UTF-8" << "velkor_zh_CN.qm";
    // The territory the locale database adds finds pt_BR.
    QTest::newRow("Portuguese, bare") << "pt" << "C.UTF-8" << "velkor_pt_BR.qm";
    // The shorter form.
    QTest::newRow("Austrian German") << "" << "de_AT.UTF-8" << "velkor_de.qm";
    // No catalogue for it and no bare "pt" one.
    QTest::newRow("European Portuguese") << "" << "pt_PT.UTF-8" << "";
    QTest::newRow("English before German") << "en_US:de" << "de_DE.UTF-8" << "velkor_en.qm";
    QTest::newRow("bare English before German") << "en:de" << "de_DE.UTF-8" << "velkor_en.qm";
    QTest::newRow("English of a territory without catalogue") << "en_AU:de" << "C.UTF-8" << "velkor_en.qm";
    QTest::newRow("Chinese before German") << "zh_CN:de" << "C.UTF-8" << "velkor_zh_CN.qm";
    // A language without a catalogue is passed over.
    QTest::newRow("Swahili, then French") << "sw:fr" << "C.UTF-8" << "velkor_fr.qm";
    QTest::newRow("Swahili, English, French") << "sw:en:fr" << "C.UTF-8" << "velkor_en.qm";
    QTest::newRow("C") << "" << "C.UTF-8" << "";
    // Another catalogue's file is not this one's.
    QTest::newRow("Russian, only the phone's") << "" << "ru_RU.UTF-8" << "";
}

void tst_LanguageChoice::file()
{
    QFETCH(QString, language);
    QFETCH(QString, lang);
    QFETCH(QString, expected);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        env.remove(QString::fromLatin1(name));
    if (!language.isEmpty())
        env.insert(QStringLiteral("LANGUAGE"), language);
    env.insert(QStringLiteral("LANG"), lang);
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--choose"), QStringLiteral("velkor"), QStringLiteral(VELKOR_TEST_DATA "/i18n")});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), expected);
}

int main(int argc, char** argv)
{
    // A run for one row: the file chosen under this environment.
    if (argc == 4 && qstrcmp(argv[1], "--choose") == 0) {
        std::printf("%s\n", qPrintable(LanguageChoice::file(QString::fromLocal8Bit(argv[2]),
                                                             QString::fromLocal8Bit(argv[3]))));
        return 0;
    }
    QCoreApplication app(argc, argv);
    tst_LanguageChoice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LanguageChoice.moc"
