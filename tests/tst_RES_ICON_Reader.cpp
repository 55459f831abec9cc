#include "RES_ICON_Reader.h"
#include "TestPhone.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

class tst_RES_ICON_Reader : public QObject
{
    Q_OBJECT

private slots:
    void builtIn_data();
    void builtIn();
    void phoneIconsAndPlaceholder();
    void largePhoneIcons();
    void iconsGoWithTheApplication();
};

namespace {

// An icon of the first GUI application this process had (see main()).
qint64 firstApplicationIcon = 0;

} // namespace

void tst_RES_ICON_Reader::builtIn_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("size");
    QTest::newRow("card thumbnail") << QByteArray("fm_memory_card_thb.gif") << 48;
    QTest::newRow("unknown thumbnail") << QByteArray("fm_unknown_thb.gif") << 48;
    QTest::newRow("card tab") << QByteArray("fm_memory_card_small.gif") << 20;
    QTest::newRow("unknown tab") << QByteArray("fm_unknown_small.gif") << 20;
}

void tst_RES_ICON_Reader::builtIn()
{
    QFETCH(QByteArray, name);
    QFETCH(int, size);
    const QPixmap icon = RES_ICON_Reader().getIcon(name.constData(), true);
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.width(), size);
    // Decoded once and shared by every reader.
    QCOMPARE(RES_ICON_Reader().getIcon(name.constData(), true).cacheKey(), icon.cacheKey());
    // A name just asked for is no match for another of its length.
    const QByteArray lookalike = "xx" + name.mid(2);
    QVERIFY(RES_ICON_Reader().getIcon(lookalike.constData(), true).cacheKey() != icon.cacheKey());
}

void tst_RES_ICON_Reader::phoneIconsAndPlaceholder()
{
    TestPhone phone;
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    phone.writeFile(QString::fromLatin1(RES_ICON_Reader::ICON_DIR) + "/broken.gif", "not an image");
    QVERIFY(image.save(phone.path(QString::fromLatin1(RES_ICON_Reader::ICON_DIR) + "/app_big.gif"), "PNG"));
    phone.writeFile("/secret.gif", "");
    image.save(phone.path("/outside.gif"), "PNG");

    RES_ICON_Reader reader;
    const QPixmap found = reader.getIcon("app_big.gif", true);
    QCOMPARE(found.width(), 32);
    QCOMPARE(found.toImage().pixel(1, 1), QColor(Qt::magenta).rgb());

    const qint64 placeholder = reader.getIcon("no_such_icon.gif", true).cacheKey();
    QVERIFY(!reader.getIcon("no_such_icon.gif", true).isNull());
    QCOMPARE(reader.getIcon("broken.gif", true).cacheKey(), placeholder);
    QCOMPARE(reader.getIcon("", true).cacheKey(), placeholder);
    QCOMPARE(reader.getIcon(nullptr, true).cacheKey(), placeholder);
    // Names come from registries: they may not walk out of the icon folder.
    QCOMPARE(reader.getIcon("../../../outside.gif", true).cacheKey(), placeholder);
    QCOMPARE(reader.getIcon("..", true).cacheKey(), placeholder);
}

void tst_RES_ICON_Reader::largePhoneIcons()
{
    TestPhone phone;
    const QString dir = phone.path(QString::fromLatin1(RES_ICON_Reader::ICON_DIR));
    QVERIFY(QDir().mkpath(dir));
    QImage large(300, 150, QImage::Format_RGB32);
    large.fill(Qt::magenta);
    QVERIFY(large.save(dir + "/large_big.gif", "PNG"));
    // One bit a pixel keeps it small here; decoded it would take 134 MB.
    QImage huge(5790, 5790, QImage::Format_Mono);
    huge.fill(0);
    QVERIFY(huge.save(dir + "/huge_big.gif", "PNG"));

    RES_ICON_Reader reader;
    // Kept at the size the lists show, not the file's.
    const QPixmap shown = reader.getIcon("large_big.gif", true);
    QCOMPARE(shown.size(), QSize(48, 24));
    QCOMPARE(shown.toImage().pixel(24, 12), QColor(Qt::magenta).rgb());
    QCOMPARE(reader.getIcon("huge_big.gif", true).cacheKey(),
             reader.getIcon("no_such_icon.gif", true).cacheKey());
}

void tst_RES_ICON_Reader::iconsGoWithTheApplication()
{
    QVERIFY(firstApplicationIcon != 0);
    QVERIFY(RES_ICON_Reader().getIcon("fm_unknown_thb.gif", true).cacheKey() != firstApplicationIcon);
}

int main(int argc, char** argv)
{
    // A GUI application comes and goes first: the icons it decoded must go
    // with it, not pass to the next one.
    {
        QApplication first(argc, argv);
        firstApplicationIcon = RES_ICON_Reader().getIcon("fm_unknown_thb.gif", true).cacheKey();
    }
    QApplication app(argc, argv);
    tst_RES_ICON_Reader test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_RES_ICON_Reader.moc"
