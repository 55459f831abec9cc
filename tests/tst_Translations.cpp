// Velkor's window in the language of the locale this process was started in.
// ctest runs it once per language (and for locales without a translation),
// with LANG/LC_ALL set as on the phone and VELKOR_LANGUAGE naming the .ts file
// the texts must come from ("en": the source texts). The application object
// is the platform's own, built before any window, as in the program.
//
// Every text the window, its options menu and its dialogs show is checked
// twice: it is the translation its .ts file gives, and it fits its place at
// the phone's width, measured with the font metrics of the widget that draws
// it; the fonts it names must have a glyph for every character. What must not
// be translated stays as it is.

#include "PxApplication.h"
#include "PxApplicationList.h"
#include "PxProcessMgr.h"
#include "QCopChannel.h"
#include "HeldChannels.h"
#include "StdoutCapture.h"
#include "TestPhone.h"
#include "TsCatalogue.h"
#include "ZAppInfoArea.h"
#include "ZApplication.h"
#include "ZGlobal.h"
#include "ZListBox.h"
#include "ZListItem.h"
#include "ZMessageDlg.h"
#include "ZNavTabWidget.h"
#include "ZOptionsMenu.h"
#include "ZSingleSelectDlg.h"
#include "ZSkin.h"
#include "ZSoftKey.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRawFont>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {

struct Shown
{
    QString what;    // where it is shown, the row's name
    QString context; // its translation context and source text
    QString source;
    QString text;    // as shown
    QFont font;      // the font it is drawn in
    int needed = 0;  // pixels it takes, and pixels its place has
    int room = 0;
};

// A single line of text in a label, less the label's padding.
void measureLabel(Shown& shown, const QLabel* label)
{
    shown.text = label->text();
    shown.font = label->font();
    shown.needed = label->fontMetrics().horizontalAdvance(shown.text);
    shown.room = label->contentsRect().width() - 2 * label->margin() - label->indent();
}

// A soft key: the text and the padding the skin gives it, beside the other
// keys of its bar.
void measureKey(Shown& shown, const QPushButton* key)
{
    QStyleOptionButton option;
    option.initFrom(key);
    option.text = key->text();
    const QRect contents = key->style()->subElementRect(QStyle::SE_PushButtonContents, &option, key);
    shown.text = key->text();
    shown.font = key->font();
    shown.needed = key->fontMetrics().horizontalAdvance(shown.text) + key->width() - contents.width();
    // Each soft key is its own half of the bar.
    shown.room = key->width();
}

// Answers the next dialog that opens, from inside its exec().
class DialogWatch : public QObject
{
public:
    explicit DialogWatch(std::function<void(ZDialog*)> look)
        : look(std::move(look))
    {
        qApp->installEventFilter(this);
    }

    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<ZDialog*>(watched);
        if (!dialog || event->type() != QEvent::Show || seen)
            return false;
        seen = true;
        // After the dialog has laid itself out and placed itself.
        QTimer::singleShot(0, dialog, [this, dialog] {
            look(dialog);
            dialog->reject();
        });
        return false;
    }

private:
    std::function<void(ZDialog*)> look;
};

// A translation of every text asked for, in every context: what passes
// through tr() comes out marked.
class EverythingTranslated : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override
    {
        return QStringLiteral("<%1>").arg(QString::fromUtf8(source));
    }
};

} // namespace

class tst_Translations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void translated_data() { rows(); }
    void translated();
    void fits_data() { rows(); }
    void fits();
    void fixedTexts();

private:
    void rows();
    void add(const QString& what, const QString& context, const QString& source,
             const std::function<void(Shown&)>& measure);
    void lookAtDialog(const QString& what, const std::function<void()>& open,
                      const std::function<void(ZDialog*)>& look);
    void lookAtDialogTitle(const QString& what, ZDialog* dialog, const QString& source);
    void lookAtDialogText(const QString& what, ZDialog* dialog, const QString& source,
                          const QString& text);
    void lookAtChoices(const QString& what, ZDialog* dialog, const QStringList& sources);

    QString language;
    TsCatalogue translations;
    QList<Shown> shown;
    std::unique_ptr<TestPhone> phone;
    std::unique_ptr<HeldChannels> application;
    std::unique_ptr<PxProcessMgr> window;
};

void tst_Translations::add(const QString& what, const QString& context, const QString& source,
                           const std::function<void(Shown&)>& measure)
{
    Shown s;
    s.what = what;
    s.context = context;
    s.source = source;
    measure(s);
    shown.append(s);
}

void tst_Translations::lookAtDialog(const QString& what, const std::function<void()>& open,
                                    const std::function<void(ZDialog*)>& look)
{
    DialogWatch watch(look);
    open();
    if (!watch.seen)
        QFAIL(qPrintable(what + QStringLiteral(": no dialog opened")));
}

void tst_Translations::lookAtDialogTitle(const QString& what, ZDialog* dialog, const QString& source)
{
    auto* title = dialog->findChild<QLabel*>(QStringLiteral("ZTitleBar"));
    add(what + QStringLiteral(" title"), "PxProcessMgr", source,
        [&](Shown& s) { measureLabel(s, title); });
}

// The dialog's wrapped text as its label lays it out: its widest line (a word
// too long to wrap sticks out) and its height, each a row of its own.
void tst_Translations::lookAtDialogText(const QString& what, ZDialog* dialog, const QString& source,
                                        const QString& text)
{
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("ZDialogText"));
    QTextDocument layout;
    layout.setDocumentMargin(0);
    layout.setDefaultFont(label->font());
    layout.setHtml(label->text());
    const QRect room = label->contentsRect();
    layout.setTextWidth(room.width());
    for (const bool height : {false, true})
        add(what + (height ? QStringLiteral(" height") : QString()), "PxProcessMgr", source,
            [&](Shown& s) {
                s.text = text;
                s.font = label->font();
                s.needed = qCeil(height ? layout.size().height() : layout.idealWidth());
                s.room = height ? room.height() : room.width();
            });
}

void tst_Translations::lookAtChoices(const QString& what, ZDialog* dialog,
                                     const QStringList& sources)
{
    auto* list = dialog->findChild<ZListBox*>();
    const QFont entryFont = ZSkin::font(14, true);
    for (int row = 0; row < sources.size(); ++row) {
        add(what + QStringLiteral(" choice ") + QString::number(row), "PxProcessMgr", sources.at(row),
            [&](Shown& s) {
                ZListItem* item = list ? list->item(row) : nullptr;
                if (!item)
                    return;
                s.text = item->data(ZListItem::LinesRole).toStringList().value(0);
                s.font = entryFont;
                s.needed = QFontMetrics(entryFont).horizontalAdvance(s.text);
                s.room = list->visualItemRect(item).width() - 2 * ZListBox::textInset;
            });
    }
    const auto* select = qobject_cast<ZSingleSelectDlg*>(dialog);
    QCOMPARE(select ? select->getItemsList().size() : -1, sources.size());
}

void tst_Translations::initTestCase()
{
    language = qEnvironmentVariable("VELKOR_LANGUAGE");
    QVERIFY2(!language.isEmpty(), "VELKOR_LANGUAGE names the expected translation");
    // English is the source texts, which every .ts file lists.
    const QString ts = language == QLatin1String("en") ? QStringLiteral(VELKOR_SOME_TS)
                                                       : QStringLiteral(VELKOR_TRANSLATIONS_DIR)
            + QStringLiteral("/velkor_") + language + QStringLiteral(".ts");
    QVERIFY2(translations.load(ts), qPrintable(translations.error()));
    QVERIFY(!translations.isEmpty());

    // One process on each page, so that both action dialogs have a record.
    phone = std::make_unique<TestPhone>();
    application = std::make_unique<HeldChannels>();
    QVERIFY(application->hold(700) > 0);
    phone->setPsOutput(application->rewrite("UID          PID    PPID  C STIME TTY          TIME CMD\n"
                                            "ezx 700 1 0 05:00 ? 00:00:00 /usr/bin/app\n"
                                            "ezx 701 1 0 05:00 ? 00:00:00 /usr/bin/task\n"));
    window = std::make_unique<PxProcessMgr>();
    window->show();
    QTRY_COMPARE(QApplication::activeWindow(), window.get());
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing());
    auto* tabs = window->findChild<ZNavTabWidget*>();
    QCOMPARE(qobject_cast<ZListBox*>(tabs->widget(0))->count(), 1);
    QCOMPARE(qobject_cast<ZListBox*>(tabs->widget(1))->count(), 1);

    add(QStringLiteral("window title"), "PxProcessMgr", "Velkor", [&](Shown& s) {
        measureLabel(s, window->findChild<QLabel*>(QStringLiteral("ZTitleBar")));
    });

    ZSoftKey* keys = window->getSoftKey();
    const QList<QPushButton*> keyButtons = keys->findChildren<QPushButton*>();
    QCOMPARE(keyButtons.size(), 2);
    add(QStringLiteral("soft key left"), "PxProcessMgr", "Menu",
        [&](Shown& s) { measureKey(s, keyButtons.at(ZSoftKey::LEFT)); });
    add(QStringLiteral("soft key right"), "PxProcessMgr", "Hide",
        [&](Shown& s) { measureKey(s, keyButtons.at(ZSoftKey::RIGHT)); });

    // The info area names the page after each page turn.
    auto* caption = window->getAppInfoArea()->findChild<QLabel*>();
    tabs->setCurrentIndex(1);
    add(QStringLiteral("caption page 1"), "PxProcessMgr", "Task",
        [&](Shown& s) { measureLabel(s, caption); });
    tabs->setCurrentIndex(0);
    add(QStringLiteral("caption page 0"), "PxProcessMgr", "Windows Application",
        [&](Shown& s) { measureLabel(s, caption); });

    // The options menu may grow to the phone's width. What an item needs, its
    // text with the skin's padding and the menu's frame, is measured on a
    // menu of the same look that holds only that item.
    ZOptionsMenu* menu = keys->getOptMenu(ZSoftKey::LEFT);
    keys->click(ZSoftKey::LEFT);
    QTRY_VERIFY(menu->isVisible());
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    // While the menu is open the soft keys say what they do there.
    add(QStringLiteral("soft key left, menu open"), "ZSoftKey", "Select",
        [&](Shown& s) { measureKey(s, keyButtons.at(ZSoftKey::LEFT)); });
    add(QStringLiteral("soft key right, menu open"), "ZSoftKey", "Back",
        [&](Shown& s) { measureKey(s, keyButtons.at(ZSoftKey::RIGHT)); });
    const char* menuSources[] = {"Refresh", "Return to Main Menu", "About"};
    for (int i = 0; i < 3; ++i) {
        add(QStringLiteral("menu item ") + QString::number(i), "PxProcessMgr", menuSources[i],
            [&](Shown& s) {
                s.text = actions.at(i)->text();
                s.font = menu->font();
                QMenu probe;
                probe.setStyleSheet(menu->styleSheet());
                probe.setFont(menu->font());
                probe.addAction(s.text);
                s.needed = probe.sizeHint().width();
                s.room = ZGlobal::getScreenR().width();
            });
    }
    menu->hide();
    QTRY_VERIFY(!menu->isVisible());

    // A pick counts once the lists it is made on are whole and on the screen
    // (under an emulator the scan ends late, and nothing else paints them).
    const auto onScreen = [this] {
        QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing());
        window->repaint();
    };
    onScreen();
    lookAtDialog(QStringLiteral("page 0 dialog"), [&] { window->widgetListSelected(0); },
                 [&](ZDialog* dialog) {
                     lookAtDialogTitle(QStringLiteral("page 0 dialog"), dialog, "Select Action:");
                     lookAtChoices(QStringLiteral("page 0 dialog"), dialog,
                                   {"Switch", "Kill", "Force Kill"});
                     for (int i = 0; i < 2; ++i) {
                         auto* key = dialog->findChild<ZSoftKey*>()
                                         ->findChildren<QPushButton*>().at(i);
                         add(QStringLiteral("page 0 dialog key ") + QString::number(i),
                             "ZSingleSelectDlg", i == 0 ? "Select" : "Cancel",
                             [&](Shown& s) { measureKey(s, key); });
                     }
                 });
    onScreen();
    lookAtDialog(QStringLiteral("page 1 dialog"), [&] { window->taskListSelected(0); },
                 [&](ZDialog* dialog) {
                     lookAtDialogTitle(QStringLiteral("page 1 dialog"), dialog, "Select Action:");
                     lookAtChoices(QStringLiteral("page 1 dialog"), dialog, {"Force Kill"});
                 });

    lookAtDialog(QStringLiteral("about"), [&] { window->about(); }, [&](ZDialog* dialog) {
        lookAtDialogTitle(QStringLiteral("about"), dialog, "About");
        // The text's source is the message that starts with the name and version.
        QString source;
        for (const QString& listed : translations.sources(QStringLiteral("PxProcessMgr")))
            if (listed.startsWith(QLatin1String("Velkor %1\n")))
                source = listed;
        lookAtDialogText(QStringLiteral("about text"), dialog, source,
                         qobject_cast<ZMessageDlg*>(dialog)->text());
        auto* ok = dialog->findChild<ZSoftKey*>()
                       ->findChildren<QPushButton*>().at(0);
        add(QStringLiteral("about key"), "ZMessageDlg", "OK", [&](Shown& s) { measureKey(s, ok); });
    });

    // What a refused action says, as the window builds it: a long name and pid.
    const char* refusals[] = {"%1 (PID: %2) has ended.",
                              "%1 (PID: %2) has ended; a new process now has that number and was left alone."};
    for (const char* source : refusals) {
        const QString what = QStringLiteral("refusal \"%1\"").arg(QLatin1String(source));
        const QString text = QCoreApplication::translate("PxProcessMgr", source)
                                 .arg(QStringLiteral("Picture Viewer"))
                                 .arg(32768);
        ZMessageDlg message(QCoreApplication::translate("PxProcessMgr", "Not done"), text,
                            ZMessageDlg::TypeWarning, 0, nullptr, nullptr, true, {});
        lookAtDialog(what, [&] { message.exec(); }, [&](ZDialog* dialog) {
            lookAtDialogText(what, dialog, source, text);
            lookAtDialogTitle(what, dialog, "Not done");
        });
    }

    // "Return to Main Menu" with no main menu running (none runs here).
    lookAtDialog(QStringLiteral("no main menu"), [&] { window->notifyMainMenu(); }, [&](ZDialog* dialog) {
        lookAtDialogTitle(QStringLiteral("no main menu"), dialog, "Return to Main Menu");
        lookAtDialogText(QStringLiteral("no main menu text"), dialog,
                         "The main menu is not running, so Velkor stays.",
                         qobject_cast<ZMessageDlg*>(dialog)->text());
    });
}

void tst_Translations::cleanupTestCase()
{
    window.reset();
    application.reset();
    phone.reset();
}

void tst_Translations::rows()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("needed");
    QTest::addColumn<int>("room");
    for (const Shown& s : shown) {
        QString expected = translations.translation(s.context, s.source);
        if (expected.isEmpty())
            expected = QStringLiteral("(no translation of \"%1\")").arg(s.source);
        else if (language == QLatin1String("en"))
            expected = s.source;
        if (expected.contains(QLatin1String("%2")))
            expected = expected.arg(QStringLiteral("Picture Viewer")).arg(32768);
        else if (expected.contains(QLatin1String("%1")))
            expected = expected.arg(QStringLiteral(VELKOR_VERSION));
        QTest::newRow(qPrintable(s.what)) << s.text << expected << s.font << s.needed << s.room;
    }
}

void tst_Translations::translated()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void tst_Translations::fits()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(int, needed);
    QFETCH(int, room);
    QVERIFY2(needed <= room, qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                            .arg(text)
                                            .arg(needed)
                                            .arg(room)));

    // Measured in a font that has the glyphs, not in boxes for missing ones:
    // every character comes from one of the families the font names.
    QList<QRawFont> faces;
    for (const QString& family : font.families()) {
        QFont face(family);
        face.setPixelSize(qMax(1, font.pixelSize()));
        const QRawFont raw = QRawFont::fromFont(face);
        if (raw.isValid() && raw.familyName() == family)
            faces.append(raw);
    }
    for (const uint c : text.toUcs4()) {
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control
            || QChar::category(c) == QChar::Other_Format)
            continue;
        const bool drawn = std::any_of(faces.cbegin(), faces.cend(),
                                       [c](const QRawFont& f) { return f.supportsCharacter(c); });
        QVERIFY2(drawn, qPrintable(QStringLiteral("no font among \"%1\" has U+%2 of \"%3\"")
                                       .arg(font.families().join(QStringLiteral(", ")))
                                       .arg(c, 4, 16, QLatin1Char('0'))
                                       .arg(text)));
    }
}

// What the system prints and sends, and the texts the window shows that are
// not its own words, stay as they are whatever translation is loaded, even
// one that has a text for everything. Caught: tr() around the "PID: " prefix,
// an empty tab label, the channel line of raise() or a message name.
void tst_Translations::fixedTexts()
{
    EverythingTranslated everything;
    QVERIFY(QCoreApplication::installTranslator(&everything));
    const qint64 self = QCoreApplication::applicationPid();
    phone->setPsOutput("UID          PID    PPID  C STIME TTY          TIME CMD\n"
                       "ezx " + QByteArray::number(self) + " 1 0 05:00 ? 00:00:00 /usr/bin/app\n");
    // Built under that translation: the window fixes its tab labels then.
    PxProcessMgr translated;
    translated.refreshList();
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing());

    auto* tabs = translated.findChild<ZNavTabWidget*>();
    QCOMPARE(tabs->tabText(0), QString());
    QCOMPARE(tabs->tabText(1), QString());
    auto* page0 = qobject_cast<ZListBox*>(tabs->widget(0));
    QCOMPARE(page0->count(), 1);
    QCOMPARE(page0->item(0)->getSubItems(ZListItem::TextField).value(1),
             QStringLiteral("PID: ") + QString::number(self));

    const QList<PxApplication*> records = PxApplicationList::getInstance()->getWidgetList();
    QCOMPARE(records.size(), 1);
    PxApplication* record = records.first();
    // The application object holds this channel and answers on it too.
    QCopChannel own(ZApplication::applicationChannel(self));
    QSignalSpy received(&own, &QCopChannel::received);
    StdoutCapture printed;
    record->raise();
    QCOMPARE(printed.stop(), ZApplication::applicationChannel(self) + '\n');
    record->hide();
    record->kill();
    QTRY_COMPARE(received.size(), 3);
    QByteArrayList names;
    for (const QList<QVariant>& message : received)
        names << message.at(0).toByteArray();
    QCOMPARE(names, (QByteArrayList{"raise()", "hide()", "quichQuit()"}));
    QCoreApplication::removeTranslator(&everything);
}

int main(int argc, char** argv)
{
    // The platform's application object, as in the program: it installs the
    // translations before the window exists.
    ZApplication app(argc, argv);
    tst_Translations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Translations.moc"
