/*
 * Builds records from single lines in the layout of "ps -f" and compares the pid, name, type,
 * widget flag, channel and icon they report with a table of expectations. One simulated phone,
 * given its registries and icon files before the first row runs, serves every row. Where a row
 * wants an application channel registered, a holder takes it before the record is constructed, and
 * a positive pid is then replaced by the holder's real one in both the line and the expectation. A
 * second, smaller table feeds one command in different spacings and expects the same fields each
 * time.
 */
#include "PxApplication.h"
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "RES_ICON_Reader.h"
#include "HeldChannels.h"
#include "RegistryPhone.h"
#include "ZApplication.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include <limits>
#include <memory>

// How a record's icon is expected to look: "unknown" and "card" are the two
// built-in thumbnails, "red"/"green"/"blue" the test phone's image files.
class tst_PxApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void construct_data();
    void construct();
    void sameFieldsWhateverTheSpacing_data();
    void sameFieldsWhateverTheSpacing();

private:
    static QByteArray png(Qt::GlobalColor color);
    static QString iconKind(const QPixmap& icon);
    // Lives from initTestCase() to cleanupTestCase() and is shared by all rows, so a row that
    // changed its files could alter the result of a later one.
    std::unique_ptr<RegistryPhone> phone;
};

// Encodes a 48x48 square of one colour. PNG is lossless and the image has no transparency, so
// iconKind() can later compare the colour exactly.
QByteArray tst_PxApplication::png(Qt::GlobalColor color)
{
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Turns an icon into a word the tables can hold. Copies of a QPixmap share their cacheKey(), so
// the two built-in thumbnails are recognised by identity, not by their pixels; this needs the
// reader to hand out the same pixmap on each call.
QString tst_PxApplication::iconKind(const QPixmap& icon)
{
    RES_ICON_Reader reader;
    if (icon.cacheKey() == reader.getIcon("fm_unknown_thb.gif", true).cacheKey())
        return "unknown";
    if (icon.cacheKey() == reader.getIcon("fm_memory_card_thb.gif", true).cacheKey())
        return "card";
    // One pixel is enough, because png() fills the whole image with a single colour.
    const QRgb pixel = icon.toImage().pixel(10, 10);
    if (pixel == QColor(Qt::red).rgb())
        return "red";
    if (pixel == QColor(Qt::green).rgb())
        return "green";
    if (pixel == QColor(Qt::blue).rgb())
        return "blue";
    // Reached when no colour matched; "null" and "other" appear in no row, so either one fails the
    // comparison and says which it was.
    return icon.isNull() ? "null" : "other";
}

void tst_PxApplication::initTestCase()
{
    phone = std::make_unique<RegistryPhone>();
    phone->installRegistries();
    phone->writeFile("/mmc/mmca1/.system/QTDownLoad/viewer/viewer.png", png(Qt::red));
    phone->writeFile("/ezxlocal/java/1001/icon.png", png(Qt::green));
    // The name ends in .gif but the bytes are PNG, so the row expecting "blue" passes only if the
    // image is recognised by its content.
    phone->writeFile(QString::fromLatin1(RES_ICON_Reader::ICON_DIR) + "/calendar_big.gif", png(Qt::blue));
    // Set before refresh(), which takes its processes from this output; the rows construct their
    // own records and need none from the list.
    phone->setPsOutput(TestPhone::fixture("ps/header-only.txt"));
    PxApplicationList::getInstance()->refresh();
}

void tst_PxApplication::cleanupTestCase()
{
    // Empties the list while the phone it was filled from still exists.
    PxApplicationList::clear();
    phone.reset();
}

void tst_PxApplication::construct_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("widget");
    QTest::addColumn<QString>("icon");

    // Seven columns come before the command: user, pid, parent pid, C, start time, terminal and
    // CPU time. Only this part goes through arg(), so the command is appended untouched.
    const QString head = "ezx %1 1 0 05:00 ? 00:00:00 ";
    auto row = [&](const char* tag, int pid, const QString& command, bool registered,
                   int expectedPid, const QString& name, int type, bool widget, const QString& icon) {
        QTest::newRow(tag) << head.arg(pid) + command << registered << expectedPid << name << type
                           << widget << icon;
    };
    using A = PxApplication;
    row("card native", 70001, "/mmc/mmca1/.system/QTDownLoad/viewer/viewer -a b", true,
        70001, "Card Viewer", A::TypeCardInstalled, true, "red");
    // The same command as the row above, but without a channel: the catalogue's "Card Viewer"
    // gives way to the path's last part, "viewer", and there is no widget.
    row("catalogued but unregistered", 70002, "/mmc/mmca1/.system/QTDownLoad/viewer/viewer -a b",
        false, 70002, "viewer", A::TypeNoChannel, false, "unknown");
    row("java, later registry wins", 70003, "/usr/SYSjava/kvm -launch 1001", true,
        70003, "Phone Copy", A::TypePhoneInstalled, true, "green");
    row("java, icon file missing", 70004, "/usr/SYSjava/kvm -launch 2002", true,
        70004, "Phone Game", A::TypePhoneInstalled, true, "card");
    row("system icon by name", 70005, "/usr/SYSqtapp/calendar/calendar -cal", true,
        70005, "Calendar", A::TypeSystemWithIcon, true, "blue");
    row("icon click, no icon", 70006, "/usr/SYSqtapp/messaging/messaging", true,
        70006, "Messages", A::TypeIconClick, true, "card");
    row("system without icon", 70007, "/usr/SYSqtapp/setup/setup", true,
        70007, "Settings", A::TypeSystemNoIcon, true, "card");
    row("empty catalogue name", 70008, "/mmc/mmca1/.system/QTDownLoad/nameless/nameless", true,
        70008, "nameless", A::TypeCardInstalled, true, "card");
    // A channel alone is enough to count as an installed application; with no catalogue entry, the
    // name comes from the path and the icon is the card thumbnail.
    row("registered, not catalogued", 70009, "/opt/tool --x", true,
        70009, "tool", A::TypeCardInstalled, true, "card");
    // The channel is registered here, yet the record must not report it: a system process name
    // outranks the channel.
    row("phone", 70010, "/usr/SYSqtapp/phone/phone", true, 70010, "phone",
        A::TypeSystemNoIcon, false, "unknown");
    row("windowsserver", 70011, "/usr/SYSqtapp/windowsserver", false, 70011, "windowsserver",
        A::TypeSystemNoIcon, false, "unknown");
    row("misc1", 70012, "misc1", true, 70012, "misc1", A::TypeSystemNoIcon, false, "unknown");
    row("Phone is no system name", 70013, "/usr/bin/Phone", true, 70013, "Phone",
        A::TypeCardInstalled, true, "card");
    row("phonebook is no system name", 70014, "/usr/bin/phonebook", true, 70014, "phonebook",
        A::TypeCardInstalled, true, "card");
    // A bracketed name is shown whole; the system-process rule still reads the base name.
    row("kernel thread with slash", 70015, "[kworker/0:1-events]", false, 70015, "[kworker/0:1-events]",
        A::TypeNoChannel, false, "unknown");
    row("phone's kernel thread", 70020, "[events/0]", false, 70020, "[events/0]",
        A::TypeNoChannel, false, "unknown");
    row("bracketed phone is no system process", 70021, "[phone]", true, 70021, "[phone]",
        A::TypeCardInstalled, true, "card");
    // Without the closing bracket the text is an ordinary path, so "[a/b" is cut at the slash and
    // leaves "b".
    row("bracket opened only", 70022, "[a/b", false, 70022, "b", A::TypeNoChannel, false, "unknown");
    row("trailing slash", 70016, "/usr/bin/", false, 70016, "bin", A::TypeNoChannel, false, "unknown");
    // Nothing remains once the slashes are dropped, so the command is shown as it stands.
    row("slashes only", 70017, "//", true, 70017, "//", A::TypeCardInstalled, true, "card");
    row("relative command", 70018, "sh -c true", true, 70018, "sh", A::TypeCardInstalled, true, "card");
    // The pid column is 0 and its channel is registered, but a pid that is not positive must never
    // make an application.
    row("pid not a number", 0, "/bin/x", true, 0, "x", A::TypeNoChannel, false, "unknown");

    // Three fields, so there is a pid but no command: the name stays empty and the registered
    // channel does not count.
    QTest::newRow("short line") << "ezx 70019 1" << true << 70019 << "" << int(A::TypeNoChannel)
                                << false << "unknown";
    QTest::newRow("negative pid") << "ezx -1 1 0 05:00 ? 00:00:00 /bin/x" << true << -1 << "x"
                                  << int(A::TypeNoChannel) << false << "unknown";
    QTest::newRow("garbage pid") << "ezx 12ab 1 0 05:00 ? 00:00:00 /bin/x" << false << 0 << "x"
                                 << int(A::TypeNoChannel) << false << "unknown";
    QTest::newRow("huge pid") << "ezx 99999999999 1 0 05:00 ? 00:00:00 /bin/x" << false << 0 << "x"
                              << int(A::TypeNoChannel) << false << "unknown";
    // The PID column as the fast reading and the general one must agree on it.
    const auto pidRow = [](const char* tag, const QString& column, int expectedPid) {
        QTest::newRow(tag) << "ezx " + column + " 1 0 05:00 ? 00:00:00 /bin/x" << false << expectedPid
                           << "x" << int(PxApplication::TypeNoChannel) << false << "unknown";
    };
    pidRow("pid with plus sign", "+70023", 70023);
    pidRow("pid with leading zeros", "0070024", 70024);
    pidRow("pid of many leading zeros", "000000000000000070025", 70025);
    pidRow("largest int pid", "2147483647", 2147483647);
    // One more than the largest int must read as 0, not wrap round to -2147483648.
    pidRow("pid just beyond int", "2147483648", 0);
    pidRow("smallest int pid", "-2147483648", std::numeric_limits<int>::min());
    pidRow("pid just below int", "-2147483649", 0);
    pidRow("pid of a sign only", "-", 0);
    pidRow("pid of two signs", "+-5", 0);
    pidRow("pid with letter after digits", "12a", 0);
    pidRow("pid with letter before digits", "a12", 0);
    QTest::newRow("blanks only") << "    " << false << 0 << "" << int(A::TypeNoChannel) << false
                                 << "unknown";
}

void tst_PxApplication::construct()
{
    QFETCH(QString, line);
    QFETCH(bool, registered);
    QFETCH(int, pid);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(bool, widget);
    QFETCH(QString, icon);

    // Register the channel the PID column would give, even a nonsensical one:
    // a real pid's by a process of its own, the others' by this process.
    std::unique_ptr<QCopChannel> channel;
    // Declared outside the branches, like the channel above, so that whichever one is used stays
    // registered until the comparisons are done.
    HeldChannels held;
    const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
    // The size check guards fields[1] for lines such as the blank one. A row with pid 70001 gets a
    // holder process, whose real pid then replaces 70001 in the line and in the expected value;
    // the row with pid -1 goes to the other branch.
    if (registered && fields.size() > 1 && pid > 0) {
        QVERIFY(held.hold(pid) > 0);
        line = QString::fromLatin1(held.rewrite(line.toLatin1()));
        pid = int(held.real(pid));
    } else if (registered && fields.size() > 1) {
        channel = TestPhone::holdApplicationChannel(fields[1].toLongLong());
    }

    PxApplication record(line);
    QCOMPARE(record.getPid(), pid);
    QCOMPARE(record.getName(), name);
    QCOMPARE(record.getType(), type);
    QCOMPARE(record.hasWidget(), widget);
    // A record without a widget must give an empty channel even when one is registered, as in the
    // "phone" row.
    QCOMPARE(record.getChannel(), widget ? ZApplication::applicationChannel(pid) : QByteArray());
    QCOMPARE(iconKind(record.getIcon()), icon);
}

void tst_PxApplication::sameFieldsWhateverTheSpacing_data()
{
    // The line, %1 its pid, of the catalogue's
    // "/mmc/mmca1/.system/QTDownLoad/viewer/viewer -a b".
    QTest::addColumn<QString>("line");

    // The placeholder stays in the row because the real pid is known only once the test function
    // has started its holder.
    QTest::newRow("as filed") << "ezx %1 1 0 05:00 ? 00:00:00 /mmc/mmca1/.system/QTDownLoad/viewer/viewer -a b";
    QTest::newRow("spaced loosely, slashes doubled")
        << "  ezx   %1  1 0   05:00 ?  00:00:00   /mmc/mmca1//.system/QTDownLoad/viewer//viewer   -a    b   ";
    // Only the spacing around the arguments differs, the path is as filed.
    QTest::newRow("arguments spaced twice") << "ezx %1 1 0 05:00 ? 00:00:00 /mmc/mmca1/.system/QTDownLoad/viewer/viewer  -a b";
    // Only the path differs, the line is spaced as ps spaces it.
    QTest::newRow("slashes doubled, spaced once")
        << "ezx %1 1 0 05:00 ? 00:00:00 /mmc/mmca1//.system/QTDownLoad/viewer/viewer -a b";
}

void tst_PxApplication::sameFieldsWhateverTheSpacing()
{
    QFETCH(QString, line);
    HeldChannels held;
    QVERIFY(held.hold(70100) > 0);
    const int pid = int(held.real(70100));
    PxApplication record(line.arg(pid));
    // The name is what proves the catalogue entry was found: a registered but uncatalogued command
    // has TypeCardInstalled too, but would be called "viewer".
    QCOMPARE(record.getName(), QString("Card Viewer"));
    QCOMPARE(record.getType(), int(PxApplication::TypeCardInstalled));
    QCOMPARE(record.getChannel(), ZApplication::applicationChannel(pid));
    QCOMPARE(record.getPid(), pid);
}

// Supplies the application object that QPixmap needs before any icon can be made.
QTEST_MAIN(tst_PxApplication)
#include "tst_PxApplication.moc"
