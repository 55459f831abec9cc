#include "ZListBox.h"
#include "ZListItem.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts the keys that the list box leaves to its window.
class Window : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys.append(e->key()); }
};

} // namespace

class tst_ZListBox : public QObject
{
    Q_OBJECT

private slots:
    void picking_data();
    void picking();
    void keysLeftToTheWindow();
    void entries();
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
}

void tst_ZListBox::picking()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QStringList, input);
    QFETCH(QList<int>, picks);
    QFETCH(int, currentAfter);

    ZListBox box(QStringLiteral("%I48%M"));
    box.resize(240, 320);
    for (int i = 0; i < count; ++i) {
        auto* item = new ZListItem(&box);
        item->appendSubItem(1, QStringLiteral("entry %1").arg(i));
        box.insertItem(item, -1, true);
    }
    box.setCurrentItem(current);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy selected(&box, &ZListBox::selected);

    for (const QString& step : input) {
        const QStringList words = step.split(QLatin1Char(' '));
        const auto at = [&] {
            return box.visualItemRect(box.QListWidget::item(words.at(1).toInt())).center();
        };
        if (words.at(0) == QLatin1String("click"))
            QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, at());
        else if (words.at(0) == QLatin1String("double"))
            QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, at());
        else if (step == QLatin1String("Enter"))
            QTest::keyClick(&box, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(&box, step == QLatin1String("Down") ? Qt::Key_Down : Qt::Key_Return);
    }

    QList<int> got;
    for (const QList<QVariant>& signal : selected)
        got.append(signal.at(0).toInt());
    QCOMPARE(got, picks);
    QCOMPARE(box.currentItem(), currentAfter);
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
    QVERIFY(box.item(0)->getPixmap(0).isNull());

    box.setCurrentItem(5);
    QCOMPARE(box.currentItem(), -1);
    box.setCurrentItem(2);
    box.clear();
    QCOMPARE(box.count(), 0);
    QCOMPARE(box.currentItem(), -1);
}

QTEST_MAIN(tst_ZListBox)
#include "tst_ZListBox.moc"
