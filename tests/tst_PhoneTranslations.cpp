// The simulated phone in the language of the locale this process was started
// in: the handset's keys, hint and tips, the main menu's title and a sample
// application's own text. ctest runs it once per language, with LANG set and
// VELKOR_LANGUAGE naming the sim/translations/phone_<language>.ts the texts
// must come from ("en": the source texts). The translations are chosen as
// the phone's programs choose them (LanguageChoice).
//
// Every text is checked twice: it is the translation its .ts file gives, and
// it fits its place, measured in the font it is drawn in; the fonts it names
// must have a glyph for every character.

#include "HomeScreen.h"
#include "LanguageChoice.h"
#include "PhoneKey.h"
#include "PhoneWindow.h"
#include "SampleWindow.h"
#include "TsCatalogue.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>

namespace {

struct Shown
{
    QString what;   // where it is shown, the row's name
    QString context;
    QString source;
    QString text;   // as shown
    QFont font;     // the font it is drawn in
    QSize needed;   // what it takes, and what its place has (empty: no limit)
    QSize room;
};

// A single line in a label, less the label's padding.
QSize labelRoom(const QLabel* label)
{
    return {label->contentsRect().width() - 2 * label->margin() - label->indent(), label->contentsRect().height()};
}

} // namespace

class tst_PhoneTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void translated_data() { rows(); }
    void translated();
    void fits_data() { rows(); }
    void fits();

private:
    void rows();
    void add(const QString& what, const char* context, const char* source, const QString& text,
             const QFont& font, QSize needed = QSize(), QSize room = QSize());
    void addLabel(const QString& what, const char* context, const char* source, QLabel* label);
    void addKey(const QString& what, const char* source, const QString& tipSource, PhoneKey* key);

    QString language;
    TsCatalogue translations;
    QList<Shown> shown;
    QTemporaryDir phoneRoot;
    std::unique_ptr<PhoneWindow> phone;
    std::unique_ptr<HomeScreen> home;
    std::unique_ptr<SampleWindow> sample;
};

void tst_PhoneTranslations::add(const QString& what, const char* context, const char* source, const QString& text,
                                const QFont& font, QSize needed, QSize room)
{
    shown.append({what, QLatin1String(context), QString::fromUtf8(source), text, font, needed, room});
}

void tst_PhoneTranslations::addLabel(const QString& what, const char* context, const char* source, QLabel* label)
{
    QVERIFY2(label, qPrintable(what + QStringLiteral(": no label")));
    label->ensurePolished();
    add(what, context, source, label->text(), label->font(),
        {label->fontMetrics().horizontalAdvance(label->text()), label->fontMetrics().height()}, labelRoom(label));
}

// A key's label wraps at word ends inside the cap; a word wider than the cap
// sticks out of it.
void tst_PhoneTranslations::addKey(const QString& what, const char* source, const QString& tipSource, PhoneKey* key)
{
    QVERIFY2(key, qPrintable(what + QStringLiteral(": no key")));
    const QRect room = key->labelRect().toAlignedRect();
    const QRect needed = QFontMetrics(key->labelFont()).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, key->text());
    add(what, "PhoneWindow", source, key->text(), key->labelFont(), needed.size(), room.size());
    add(what + QStringLiteral(" tip"), "PhoneWindow", tipSource.toUtf8().constData(), key->toolTip(), QToolTip::font());
}

void tst_PhoneTranslations::initTestCase()
{
    language = qEnvironmentVariable("VELKOR_LANGUAGE");
    QVERIFY2(!language.isEmpty(), "VELKOR_LANGUAGE names the expected translation");
    // English is the source texts, which every .ts file lists.
    const QString ts = QStringLiteral(VELKOR_PHONE_TRANSLATIONS_DIR "/phone_")
        + (language == QLatin1String("en") ? QStringLiteral("de") : language) + QStringLiteral(".ts");
    QVERIFY2(translations.load(ts), qPrintable(translations.error()));
    QVERIFY(!translations.isEmpty());

    // The handset, never shown: showing it would start its nested screen.
    QVERIFY(phoneRoot.isValid());
    qputenv("EZX_ROOT", phoneRoot.path().toLocal8Bit());
    phone = std::make_unique<PhoneWindow>(phoneRoot.path());
    phone->ensurePolished();
    add(QStringLiteral("phone window title"), "PhoneWindow", "Velkor phone", phone->windowTitle(), QFont());
    QHash<QString, PhoneKey*> keys;
    for (PhoneKey* k : phone->findChildren<PhoneKey*>())
        keys.insert(k->toolTip(), k);
    const auto keyWithTip = [&](const char* tip) {
        return keys.value(QCoreApplication::translate("PhoneWindow", tip));
    };
    addKey(QStringLiteral("Side key"), "Side", "Side key: first key of the task manager's chord",
           keyWithTip("Side key: first key of the task manager's chord"));
    addKey(QStringLiteral("Hang up key"), "Hang up", "Hang up: second key of the task manager's chord",
           keyWithTip("Hang up: second key of the task manager's chord"));
    addKey(QStringLiteral("Task manager button"), "Task manager", "Side then Hang up in one press (F12)",
           keyWithTip("Side then Hang up in one press (F12)"));
    const char* softTips[] = {"Left soft key (F1)", "Right soft key (F2)"};
    for (const char* tip : softTips) {
        PhoneKey* soft = keyWithTip(tip);
        QVERIFY2(soft, tip);
        add(QString::fromLatin1(tip), "PhoneWindow", tip, soft->toolTip(), QToolTip::font());
    }
    QLabel* hint = nullptr;
    for (QLabel* l : phone->findChildren<QLabel*>())
        hint = l;
    addLabel(QStringLiteral("chord hint"), "PhoneWindow", "Chord: Side, then Hang up (F12)", hint);
    auto* stick = phone->findChild<PhoneJoystick*>();
    QVERIFY(stick);
    add(QStringLiteral("joystick tip"), "PhoneJoystick", "Joystick: arrows and Return", stick->toolTip(), QToolTip::font());

    home = std::make_unique<HomeScreen>(QStringLiteral("/bin/true"));
    home->show();
    QVERIFY(QTest::qWaitForWindowExposed(home.get()));
    addLabel(QStringLiteral("main menu title"), "HomeScreen", "Main Menu", home->findChild<QLabel*>());

    // The name is the registry's and stays as it is; the rest is the application's own.
    sample = std::make_unique<SampleWindow>(QStringLiteral("Picture Viewer"), QStringLiteral("/usr/bin/viewer -photo"));
    sample->show();
    QVERIFY(QTest::qWaitForWindowExposed(sample.get()));
    const QString pidText = QStringLiteral("%1").arg(QCoreApplication::applicationPid());
    QLabel* pid = nullptr;
    for (QLabel* l : sample->findChildren<QLabel*>())
        if (l->text().contains(pidText))
            pid = l;
    addLabel(QStringLiteral("sample application's pid"), "SampleWindow", "PID %1", pid);
}

void tst_PhoneTranslations::rows()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QSize>("needed");
    QTest::addColumn<QSize>("room");
    for (const Shown& s : std::as_const(shown)) {
        QString expected = language == QLatin1String("en") ? s.source : translations.translation(s.context, s.source);
        if (expected.isEmpty())
            expected = QStringLiteral("(no translation of \"%1\")").arg(s.source);
        if (expected.contains(QLatin1String("%1")))
            expected = expected.arg(QCoreApplication::applicationPid());
        QTest::newRow(qPrintable(s.what)) << s.text << expected << s.font << s.needed << s.room;
    }
}

void tst_PhoneTranslations::translated()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void tst_PhoneTranslations::fits()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(QSize, needed);
    QFETCH(QSize, room);
    if (room.isValid())
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                 qPrintable(QStringLiteral("\"%1\" needs %2x%3 px, has %4x%5")
                                .arg(text)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room.width())
                                .arg(room.height())));

    // Drawn with glyphs, not boxes for missing ones: the font, or one that
    // Qt falls back to for it, has every character.
    const QFontMetrics metrics(font);
    for (const uint c : text.toUcs4()) {
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control
            || QChar::category(c) == QChar::Other_Format)
            continue;
        QVERIFY2(metrics.inFontUcs4(c), qPrintable(QStringLiteral("no font for U+%1 of \"%2\" (in \"%3\")")
                                                  .arg(c, 4, 16, QLatin1Char('0'))
                                                  .arg(text, font.family())));
    }
}

int main(int argc, char** argv)
{
    // As the phone's programs do, before any window exists.
    QApplication app(argc, argv);
    LanguageChoice::install(&app);
    tst_PhoneTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PhoneTranslations.moc"
