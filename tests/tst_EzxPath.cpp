/*
 * Checks how a phone path becomes a host path and which files may then be opened, both with
 * EZX_ROOT naming a simulated phone's folder and without it, as on a real phone. The resolve rows
 * compare text only and need no files, while the open rows read a small tree of files and links
 * that is built once before them. EZX_ROOT belongs to the whole process, so each row sets or
 * unsets it before its calls and relies on nothing left by the row before.
 */
#include "EzxPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class tst_EzxPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resolve_data();
    void resolve();
    void open_data();
    void open();

private:
    QTemporaryDir dir; // "phone" (a phone's root) and "outside" beside it
};

void tst_EzxPath::initTestCase()
{
    QVERIFY(dir.isValid());
    const QString phone = dir.filePath("phone");
    const QString outside = dir.filePath("outside");
    QVERIFY(QDir().mkpath(phone + "/usr") && QDir().mkpath(outside));
    for (const QString& file : {phone + "/usr/inside", outside + "/secret"}) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The two contents differ so that a test can tell which file it really read.
        out.write(file.endsWith("secret") ? "outside" : "inside");
    }
    // A relative target counts from the link's own folder: this one leads to phone/usr/inside. The
    // climbing link goes up from phone/usr to phone and then to the temporary folder, and so
    // reaches outside/secret. With the last link it is a folder on the way that leads out, while
    // the file at the end is an ordinary one.
    QVERIFY(QFile::link("inside", phone + "/usr/near"));
    QVERIFY(QFile::link(outside + "/secret", phone + "/usr/far"));
    QVERIFY(QFile::link("../../outside/secret", phone + "/usr/climbing"));
    QVERIFY(QFile::link(outside, phone + "/usr/folder"));
}

void tst_EzxPath::resolve_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("phonePath");
    QTest::addColumn<QString>("expected");

    QTest::newRow("real phone") << QString() << "/proc/kmsg" << "/proc/kmsg";
    QTest::newRow("simulated") << "/tmp/phone" << "/proc/kmsg" << "/tmp/phone/proc/kmsg";
    QTest::newRow("root with slash") << "/tmp/phone/" << "/usr/SYSqtapp" << "/tmp/phone/usr/SYSqtapp";
    // The first ".." cancels mmc and the second has nothing left to climb from, so /etc/passwd
    // remains and the root is put before it.
    QTest::newRow("dot-dot stays inside") << "/tmp/phone" << "/mmc/../../etc/passwd"
                                          << "/tmp/phone/etc/passwd";
    QTest::newRow("doubled slashes") << "/tmp/phone" << "//usr//x" << "/tmp/phone/usr/x";
    QTest::newRow("relative, from the phone's root") << "/tmp/phone" << "icons/a.png"
                                                     << "/tmp/phone/icons/a.png";
    QTest::newRow("relative dot-dot stays inside") << "/tmp/phone" << "../../etc/passwd"
                                                   << "/tmp/phone/etc/passwd";
    QTest::newRow("relative on the phone untouched") << QString() << "icons/a.png" << "icons/a.png";
    QTest::newRow("empty untouched") << "/tmp/phone" << "" << "";
}

void tst_EzxPath::resolve()
{
    QFETCH(QString, root);
    QFETCH(QString, phonePath);
    QFETCH(QString, expected);
    // A null root means that the variable is unset, which differs from one set to an empty text;
    // the rows for the real phone therefore use QString().
    if (root.isNull())
        qunsetenv("EZX_ROOT");
    else
        qputenv("EZX_ROOT", root.toLocal8Bit());
    QCOMPARE(EzxPath::resolve(phonePath), expected);
    qunsetenv("EZX_ROOT");
}

void tst_EzxPath::open_data()
{
    QTest::addColumn<bool>("simulated"); // EZX_ROOT names the phone folder
    QTest::addColumn<QString>("phonePath");
    QTest::addColumn<QByteArray>("content"); // empty: not opened

    QTest::newRow("file inside") << true << "/usr/inside" << QByteArray("inside");
    QTest::newRow("link to a file beside it") << true << "/usr/near" << QByteArray("inside");
    QTest::newRow("link to a file outside the root") << true << "/usr/far" << QByteArray();
    QTest::newRow("link climbing out of the root") << true << "/usr/climbing" << QByteArray();
    QTest::newRow("file in a folder linked from outside") << true << "/usr/folder/secret" << QByteArray();
    QTest::newRow("missing") << true << "/usr/none" << QByteArray();
    // On the phone, paths are used as they stand.
    QTest::newRow("real phone follows links") << false << dir.filePath("phone/usr/far")
                                              << QByteArray("outside");
}

void tst_EzxPath::open()
{
    QFETCH(bool, simulated);
    QFETCH(QString, phonePath);
    QFETCH(QByteArray, content);
    if (simulated)
        qputenv("EZX_ROOT", QFile::encodeName(dir.filePath("phone")));
    else
        qunsetenv("EZX_ROOT");
    // Both calls need the variable as the row set it, so it is cleared only after them.
    const int fd = EzxPath::open(EzxPath::resolve(phonePath));
    qunsetenv("EZX_ROOT");
    QCOMPARE(fd >= 0, !content.isEmpty());
    if (fd < 0)
        return;
    char buffer[64];
    const ssize_t size = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // A failed read gives -1, which becomes length 0 and so an empty array that cannot equal the
    // expected content. The longest content is 7 bytes, so one read into 64 is enough.
    QCOMPARE(QByteArray(buffer, int(qMax<ssize_t>(size, 0))), content);
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(tst_EzxPath)
#include "tst_EzxPath.moc"
