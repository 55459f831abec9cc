// Mouse input through the window system's path, as a person's taps come:
// double-clicks are made from the timing of presses, and a modal dialog
// blocks the window under it.
#define QTEST_QPA_MOUSE_HANDLING

#include "ZListBox.h"
#include "ZListItem.h"
#include "ZSkin.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextLayout>
#include <QTest>

#include <memory>

namespace {

// Counts the keys that the list box leaves to its window.
class Window : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys.append(e->key()); }
};

std::unique_ptr<ZListBox> makeBox(const QStringList& names, QSize size = QSize(240, 320))
{
    auto box = std::make_unique<ZListBox>(QStringLiteral("%I48%M"));
    box->resize(size);
    for (const QString& name : names) {
        auto* item = new ZListItem(box.get());
        item->appendSubItem(1, name);
        box->insertItem(item, -1, true);
    }
    return box;
}

QStringList entryNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("entry %1").arg(i));
    return names;
}

// The columns of `image` between `top` and `bottom` that hold ink darker than
// the entry's background, as [first, last].
QPair<int, int> inkColumns(const QImage& image, int top, int bottom)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < 160) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// How many rows of ink the columns [from, to] of `image` hold.
int inkHeight(const QImage& image, int from, int to, int top, int bottom)
{
    int height = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = from; x <= to; ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                ++height;
                break;
            }
    return height;
}

} // namespace

class tst_ZListBox : public QObject
{
    Q_OBJECT

private slots:
    void picking_data();
    void picking();
    void currentAlwaysHighlighted_data();
    void currentAlwaysHighlighted();
    void pickOutOfView();
    void elisionFollowsDirection_data();
    void elisionFollowsDirection();
    void fontFallback_data();
    void fontFallback();
    void keysLeftToTheWindow();
    void entries();
    void askedRightAfterFilling_data();
    void askedRightAfterFilling();
    void appendedWhileShown();
    void clearedWithEntriesToCome();
    void insertedRowsCountedAsShown();
};

void tst_ZListBox::picking_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QList<int>>("picks");
    QTest::addColumn<int>("currentAfter");

    QTest::newRow("Return picks the current entry") << 3 << 1 << QStringList{"Return"} << QList<int>{1} << 1;
    QTest::newRow("keypad Enter picks") << 3 << 2 << QStringList{"Enter"} << QList<int>{2} << 2;
    QTest::newRow("Down, Return") << 3 << 0 << QStringList{"Down", "Return"} << QList<int>{1} << 1;
    QTest::newRow("Return in an empty box") << 0 << -1 << QStringList{"Return"} << QList<int>{} << -1;
    // A focused list always has a current entry.
    QTest::newRow("no current entry: the first") << 3 << -1 << QStringList{"Return"} << QList<int>{0} << 0;
    QTest::newRow("a click makes current") << 3 << 0 << QStringList{"click 2"} << QList<int>{} << 2;
    QTest::newRow("a second click picks") << 3 << 0 << QStringList{"click 2", "click 2"} << QList<int>{2} << 2;
    QTest::newRow("a click on the current entry picks") << 3 << 1 << QStringList{"click 1"} << QList<int>{1} << 1;
    QTest::newRow("double-click elsewhere picks once") << 3 << 0 << QStringList{"double 2"} << QList<int>{2} << 2;
    QTest::newRow("double-click on the current entry picks once") << 3 << 1 << QStringList{"double 1"}
                                                                  << QList<int>{1} << 1;
    // A pick is a press and a release on the same entry.
    QTest::newRow("drag from the current entry to another") << 3 << 1 << QStringList{"press 1", "move 2", "release 2"}
                                                             << QList<int>{} << 2;
    QTest::newRow("drag off the current entry and back") << 3 << 1
                                                         << QStringList{"press 1", "move 2", "move 1", "release 1"}
                                                         << QList<int>{1} << 1;
    QTest::newRow("a tap below the last entry, then Return") << 3 << 1 << QStringList{"click below", "Return"}
                                                              << QList<int>{1} << 1;
}

void tst_ZListBox::picking()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QStringList, input);
    QFETCH(QList<int>, picks);
    QFETCH(int, currentAfter);

    const std::unique_ptr<ZListBox> box = makeBox(entryNames(count));
    box->setCurrentItem(current);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QSignalSpy selected(box.get(), &ZListBox::selected);

    QWidget* viewport = box->viewport();
    for (const QString& step : input) {
        const QStringList words = step.split(QLatin1Char(' '));
        const auto at = [&] {
            if (words.at(1) == QLatin1String("below"))
                return QPoint(viewport->width() / 2, viewport->height() - 4);
            return box->visualItemRect(box->item(words.at(1).toInt())).center();
        };
        if (words.at(0) == QLatin1String("click"))
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at());
        else if (words.at(0) == QLatin1String("double"))
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, at());
        else if (words.at(0) == QLatin1String("press"))
            QTest::mousePress(viewport, Qt::LeftButton, {}, at());
        else if (words.at(0) == QLatin1String("move"))
            QTest::mouseMove(viewport, at());
        else if (words.at(0) == QLatin1String("release"))
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, at());
        else if (step == QLatin1String("Enter"))
            QTest::keyClick(box.get(), Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(box.get(), step == QLatin1String("Down") ? Qt::Key_Down : Qt::Key_Return);
    }

    QList<int> got;
    for (const QList<QVariant>& signal : selected)
        got.append(signal.at(0).toInt());
    QCOMPARE(got, picks);
    QCOMPARE(box->currentItem(), currentAfter);
}

void tst_ZListBox::currentAlwaysHighlighted_data()
{
    QTest::addColumn<QString>("input");

    QTest::newRow("a tap below the last entry") << "click below";
    QTest::newRow("a control-click on the current entry") << "control-click";
}

void tst_ZListBox::currentAlwaysHighlighted()
{
    QFETCH(QString, input);

    // Whatever the pointer does, the entry that Return would pick is the one
    // drawn highlighted.
    const std::unique_ptr<ZListBox> box = makeBox(entryNames(3));
    box->setCurrentItem(1);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QWidget* viewport = box->viewport();
    const QRect current = box->visualItemRect(box->item(1));
    if (input == QLatin1String("click below"))
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() / 2, viewport->height() - 4));
    else
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, current.center());

    QCOMPARE(box->currentItem(), 1);
    const QImage drawn = viewport->grab().toImage();
    // The left margin of the entry holds neither icon nor text.
    QCOMPARE(QColor(drawn.pixel(current.left() + 2, current.center().y())), ZSkin::highlightColor());
    const QRect other = box->visualItemRect(box->item(0));
    QCOMPARE(QColor(drawn.pixel(other.left() + 2, other.center().y())), ZSkin::baseColor());
}

void tst_ZListBox::pickOutOfView()
{
    // Scrolled away from the current entry (the scroll bar), Return first
    // brings the entry back into view; only then does it pick it.
    const std::unique_ptr<ZListBox> box = makeBox(entryNames(20), QSize(240, 160));
    box->setCurrentItem(0);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QSignalSpy selected(box.get(), &ZListBox::selected);
    QScrollBar* bar = box->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    const auto inView = [&] {
        return box->viewport()->rect().contains(box->visualItemRect(box->item(0)));
    };
    QVERIFY(!inView());

    QTest::keyClick(box.get(), Qt::Key_Return);
    QCOMPARE(selected.count(), 0);
    QVERIFY(inView());
    QTest::keyClick(box.get(), Qt::Key_Return);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 0);
}

void tst_ZListBox::elisionFollowsDirection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ellipsisOnTheLeft");

    // Both start (in reading order) with a tall letter, so the tall end of
    // the line is the start and the low dots are the ellipsis.
    QTest::newRow("left to right")
        << "Long application name that cannot fit on one line of the list" << false;
    QTest::newRow("Arabic, right to left")
        << QString::fromUtf8("استقبال الرسا"
                             "ئل الواردة من "
                             "جميع الحسابات "
                             "المفتوحة الآن")
        << true;
}

void tst_ZListBox::elisionFollowsDirection()
{
    QFETCH(QString, name);
    QFETCH(bool, ellipsisOnTheLeft);

    // Not the current entry, which is drawn highlighted.
    const std::unique_ptr<ZListBox> box = makeBox({QStringLiteral("first"), name});
    box->setCurrentItem(0);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect entry = box->visualItemRect(box->item(1));
    const QImage drawn = box->viewport()->grab().toImage();
    const auto [first, last] = inkColumns(drawn, entry.top() + 1, entry.bottom() - 1);
    QVERIFY(first >= 0 && last - first > 100);

    // The three dots are a few pixels high; letters at the start of a name
    // are taller.
    const int leftEnd = inkHeight(drawn, first, first + 3, entry.top() + 1, entry.bottom() - 1);
    const int rightEnd = inkHeight(drawn, last - 3, last, entry.top() + 1, entry.bottom() - 1);
    if (ellipsisOnTheLeft)
        QVERIFY2(leftEnd <= 3 && rightEnd > 5, qPrintable(QStringLiteral("%1 %2").arg(leftEnd).arg(rightEnd)));
    else
        QVERIFY2(rightEnd <= 3 && leftEnd > 5, qPrintable(QStringLiteral("%1 %2").arg(leftEnd).arg(rightEnd)));
}

void tst_ZListBox::fontFallback_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");

    QTest::newRow("Chinese") << QString::fromUtf8("日历") << "Noto Sans CJK";
    QTest::newRow("Japanese") << QString::fromUtf8("カメラ") << "Noto Sans CJK";
    QTest::newRow("emoji") << QString::fromUtf8("🐍") << "Noto Color Emoji";
}

void tst_ZListBox::fontFallback()
{
    QFETCH(QString, name);
    QFETCH(QString, family);

    // Where the fonts are installed, names in any script draw with real
    // glyphs, not empty boxes, in the skin's fonts for both lines.
    bool installed = false;
    for (const QString& f : QFontDatabase::families())
        installed = installed || f.startsWith(family);
    if (!installed)
        QSKIP(qPrintable(family + QStringLiteral(" is not installed")));
    for (const QFont& font : {ZSkin::font(14, true), ZSkin::font(12)}) {
        QTextLayout layout(name, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        for (const QGlyphRun& run : runs) {
            QVERIFY2(run.rawFont().familyName().startsWith(family), qPrintable(run.rawFont().familyName()));
            for (quint32 glyph : run.glyphIndexes())
                QVERIFY(glyph != 0);
        }
    }
}

void tst_ZListBox::keysLeftToTheWindow()
{
    Window window;
    auto* box = new ZListBox(QStringLiteral("%M"), &window);
    auto* item = new ZListItem(box, QStringLiteral("only"));
    box->insertItem(item);
    box->setCurrentItem(0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QList<int> keys = {Qt::Key_Left, Qt::Key_Right, Qt::Key_F1, Qt::Key_F2, Qt::Key_Escape};
    for (int key : keys)
        QTest::keyClick(box, Qt::Key(key));
    QCOMPARE(window.keys, keys);
}

void tst_ZListBox::entries()
{
    ZListBox box(QStringLiteral("%I48%M"));
    QPixmap icon(48, 48);
    icon.fill(Qt::red);
    for (const char* name : {"b", "c"}) {
        auto* item = new ZListItem(&box);
        item->setPixmap(0, icon);
        item->appendSubItem(1, QString::fromLatin1(name));
        item->appendSubItem(1, QStringLiteral("PID: 1"));
        box.insertItem(item, -1, true);
    }
    auto* first = new ZListItem(&box, QStringLiteral("a"));
    box.insertItem(first, 0, true);
    box.insertItem(first, -1, true); // already in the box: stays where it is

    QCOMPARE(box.count(), 3);
    QCOMPARE(box.item(0)->data(ZListItem::LinesRole).toStringList(), QStringList{"a"});
    QCOMPARE(box.item(1)->getSubItems(1), QStringList({"b", "PID: 1"}));
    QCOMPARE(box.item(1)->getPixmap(0).cacheKey(), icon.cacheKey());
    QCOMPARE(box.model()->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey(), icon.cacheKey());
    QVERIFY(box.item(0)->getPixmap(0).isNull());
    // An entry's new icon is drawn: the box is told of it.
    QSignalSpy changed(box.model(), &QAbstractItemModel::dataChanged);
    first->setPixmap(0, icon);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(box.model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey(), icon.cacheKey());

    box.setCurrentItem(5);
    QCOMPARE(box.currentItem(), -1);
    box.setCurrentItem(2);
    box.clear();
    QCOMPARE(box.count(), 0);
    QCOMPARE(box.currentItem(), -1);
}

void tst_ZListBox::askedRightAfterFilling_data()
{
    QTest::addColumn<bool>("shownFirst");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QList<int>>("picks");
    QTest::addColumn<int>("currentAfter");

    // "last" is the last entry of a long list; each step is taken at once,
    // with no pass of the event loop since the box was filled but for "pass"
    // (one pass) and "show".
    QTest::newRow("the last made current, Return picks it") << true << QStringList{"current last", "Return"}
                                                           << QList<int>{-1} << -1;
    QTest::newRow("Down from the first") << true << QStringList{"current 0", "Down"} << QList<int>{} << 1;
    QTest::newRow("a click makes current") << true << QStringList{"current 0", "click 2"} << QList<int>{} << 2;
    QTest::newRow("a second click picks") << true << QStringList{"click 3", "click 3"} << QList<int>{3} << 3;
    QTest::newRow("filled hidden, the last current, then shown")
        << false << QStringList{"current last", "pass", "show", "Return"} << QList<int>{-1} << -1;
}

void tst_ZListBox::askedRightAfterFilling()
{
    QFETCH(bool, shownFirst);
    QFETCH(QStringList, input);
    QFETCH(QList<int>, picks);
    QFETCH(int, currentAfter);

    // Filled while shown, as the window's lists are filled while ps prints:
    // a box asked about before the event loop runs again behaves as a
    // filled one.
    const int count = 3000;
    const std::unique_ptr<ZListBox> box = makeBox({});
    if (shownFirst) {
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    }
    const QStringList names = entryNames(count);
    for (const QString& name : names) {
        auto* item = new ZListItem(box.get());
        item->appendSubItem(1, name);
        item->appendSubItem(1, QStringLiteral("PID: 1"));
        box->insertItem(item, -1, true);
    }
    QCOMPARE(box->count(), count);
    QCOMPARE(box->item(count - 1)->getSubItems(1).value(0), names.last());
    QSignalSpy selected(box.get(), &ZListBox::selected);

    QWidget* viewport = box->viewport();
    const auto row = [&](const QString& word) { return word == QLatin1String("last") ? count - 1 : word.toInt(); };
    for (const QString& step : input) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.at(0) == QLatin1String("current")) {
            box->setCurrentItem(row(words.at(1)));
            QCOMPARE(box->currentItem(), row(words.at(1)));
        } else if (step == QLatin1String("pass")) {
            QCoreApplication::processEvents();
        } else if (words.at(0) == QLatin1String("show")) {
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box.get()));
            // Scrolled to the current entry on its own, not at the next key.
            QVERIFY(box->verticalScrollBar()->value() > 0);
        } else if (words.at(0) == QLatin1String("click")) {
            const QRect entry = box->visualItemRect(box->item(row(words.at(1))));
            QVERIFY(viewport->rect().contains(entry));
            QTest::mouseClick(viewport, Qt::LeftButton, {}, entry.center());
        } else {
            QTest::keyClick(box.get(), step == QLatin1String("Down") ? Qt::Key_Down : Qt::Key_Return);
        }
    }

    QList<int> got;
    for (const QList<QVariant>& signal : selected)
        got.append(signal.at(0).toInt());
    // -1 here stands for the last entry.
    for (int& pick : picks)
        pick = pick < 0 ? count - 1 : pick;
    QCOMPARE(got, picks);
    QCOMPARE(box->currentItem(), currentAfter < 0 ? count - 1 : currentAfter);
    QVERIFY(viewport->rect().contains(box->visualItemRect(box->item(box->currentItem()))));
}

void tst_ZListBox::appendedWhileShown()
{
    // Entries appended to a box on view are drawn after the next pass of the
    // event loop, with nothing else asking the box.
    const std::unique_ptr<ZListBox> box = makeBox(entryNames(2));
    box->setCurrentItem(0);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    for (const QString& name : {QStringLiteral("third"), QStringLiteral("fourth")}) {
        auto* item = new ZListItem(box.get());
        item->appendSubItem(1, name);
        box->insertItem(item, -1, true);
    }
    QCoreApplication::processEvents();
    QCOMPARE(box->model()->rowCount(), 4);

    const QRect entry = box->visualItemRect(box->item(3));
    QVERIFY(box->viewport()->rect().contains(entry));
    const QImage drawn = box->viewport()->grab().toImage();
    QVERIFY(inkColumns(drawn, entry.top() + 1, entry.bottom() - 1).first >= 0);
}

void tst_ZListBox::clearedWithEntriesToCome()
{
    // Entries the view has not been told of yet go with clear() like the
    // others, and so does an entry deleted on its own.
    const std::unique_ptr<ZListBox> box = makeBox(entryNames(3));
    box->setCurrentItem(2);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    for (int i = 0; i < 5; ++i)
        box->insertItem(new ZListItem(box.get(), QStringLiteral("pending")));
    box->clear();
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->item(0), nullptr);
    QCOMPARE(box->currentItem(), -1);
    QCoreApplication::processEvents();
    QCOMPARE(box->model()->rowCount(), 0);

    for (const QString& name : entryNames(4))
        box->insertItem(new ZListItem(box.get(), name));
    delete box->item(3); // not yet shown
    delete box->item(0); // shown: asked about first
    QCOMPARE(box->count(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(box->model()->rowCount(), 2);
    QCOMPARE(box->item(0)->data(ZListItem::LinesRole).toStringList(), QStringList{"entry 1"});
    box->setCurrentItem(1);
    QCOMPARE(box->currentItem(), 1);
    QCOMPARE(box->model()->index(1, 0).data(ZListItem::LinesRole).toStringList(), QStringList{"entry 2"});
}

// Qt's own checker watches the model as the window uses it: entries
// appended and caught up with, inserted among shown ones and before ones
// still to come, changed, deleted, cleared. Each row a view is told of is
// counted, and no other.
void tst_ZListBox::insertedRowsCountedAsShown()
{
    const std::unique_ptr<ZListBox> box = makeBox({});
    QAbstractItemModelTester tester(box->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const QString& name : entryNames(3))
        box->insertItem(new ZListItem(box.get(), name));
    QCOMPARE(box->model()->rowCount(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(box->model()->rowCount(), 3);
    box->insertItem(new ZListItem(box.get(), QStringLiteral("first")), 0);
    box->insertItem(new ZListItem(box.get(), QStringLiteral("middle")), 2);
    QCOMPARE(box->model()->rowCount(), 5);
    box->insertItem(new ZListItem(box.get(), QStringLiteral("to come")));
    box->insertItem(new ZListItem(box.get(), QStringLiteral("among them")), 1);
    QCOMPARE(box->model()->rowCount(), 7);
    QPixmap icon(48, 48);
    icon.fill(Qt::red);
    box->item(3)->setPixmap(0, icon);
    delete box->item(6);
    delete box->item(0);
    QCOMPARE(box->model()->rowCount(), 5);
    QCOMPARE(box->model()->index(0, 0).data(ZListItem::LinesRole).toStringList(), QStringList{"among them"});
    box->insertItem(new ZListItem(box.get(), QStringLiteral("pending")));
    box->clear();
    QCOMPARE(box->model()->rowCount(), 0);
}

QTEST_MAIN(tst_ZListBox)
#include "tst_ZListBox.moc"
