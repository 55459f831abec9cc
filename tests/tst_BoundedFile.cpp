/*
 * Checks what BoundedFile reports of a descriptor on construction and what its read() then
 * delivers. initTestCase() first fills a temporary directory with plain files, a folder and a
 * FIFO, whose paths the rows of read_data() name. read() runs once for each row and may lengthen
 * the file between construction and reading, so the bound is tested against both the measured size
 * and the bytes found later.
 */
#include "BoundedFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

// Small files read whole within a bound, from files of every kind opened as
// the phone's are: without blocking.
class tst_BoundedFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void read_data();
    void read();

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir dir;
};

namespace {

// Inclusive: 16 bytes are read whole, 17 are refused.
const qint64 bound = 16;

int openPlain(const QString& path)
{
    // Without O_NONBLOCK, opening the FIFO for reading would wait for a writer that never comes. A
    // failed open gives -1.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

void tst_BoundedFile::initTestCase()
{
    QVERIFY(dir.isValid());
    const QList<QPair<const char*, QByteArray>> files{
        {"small", "a few bytes"}, {"empty", ""}, {"at the bound", QByteArray(bound, 'x')},
        {"over the bound", QByteArray(bound + 1, 'x')}, {"growing", "short"}};
    for (const auto& [name, content] : files) {
        QFile out(dir.filePath(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(content), content.size());
    }
    QVERIFY(QDir().mkpath(dir.filePath("folder")));
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
}

void tst_BoundedFile::read_data()
{
    QTest::addColumn<QString>("path");     // empty: no descriptor
    QTest::addColumn<QByteArray>("grown"); // appended once the file was measured
    QTest::addColumn<bool>("regular");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("small file") << dir.filePath("small") << QByteArray() << true << true
                                << QByteArray("a few bytes");
    QTest::newRow("empty file") << dir.filePath("empty") << QByteArray() << true << true << QByteArray("");
    QTest::newRow("at the bound") << dir.filePath("at the bound") << QByteArray() << true << true
                                  << QByteArray(bound, 'x');
    // A plain file, yet expected as not regular: 17 bytes are already too many when it is
    // measured.
    QTest::newRow("one byte over the bound") << dir.filePath("over the bound") << QByteArray() << false
                                             << false << QByteArray();
    // 5 bytes when measured and 6 appended make 11, still within 16.
    QTest::newRow("grown within the bound since") << dir.filePath("growing") << QByteArray(" still")
                                                  << true << true << QByteArray("short still");
    // 5 and 16 make 21: accepted when measured, refused when read, with nothing delivered.
    QTest::newRow("grown past the bound since") << dir.filePath("growing") << QByteArray(bound, 'y')
                                                << true << false << QByteArray();
    QTest::newRow("folder") << dir.filePath("folder") << QByteArray() << false << false << QByteArray();
    QTest::newRow("FIFO nobody writes") << dir.filePath("fifo") << QByteArray() << false << false
                                        << QByteArray();
    QTest::newRow("device") << "/dev/zero" << QByteArray() << false << false << QByteArray();
    QTest::newRow("not opened") << QString() << QByteArray() << false << false << QByteArray();
}

void tst_BoundedFile::read()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, grown);
    QFETCH(bool, regular);
    QFETCH(bool, read);
    QFETCH(QByteArray, content);

    // What the file held before growing: its size is the one to be measured, and its bytes are put
    // back at the end.
    QByteArray before;
    if (!grown.isEmpty()) {
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        before = original.readAll();
    }
    BoundedFile file(path.isEmpty() ? -1 : openPlain(path), bound);
    QCOMPARE(file.isRegular(), regular);
    if (regular)
        QCOMPARE(qint64(file.status().st_size), qint64(before.isEmpty() ? content.size() : before.size()));
    if (!grown.isEmpty()) {
        QFile more(path);
        QVERIFY(more.open(QIODevice::Append));
        QCOMPARE(more.write(grown), grown.size());
    }
    // Filled beforehand so that a refused read must also empty it, not just leave it alone.
    QByteArray got("left from before");
    QCOMPARE(file.read(got), read);
    QCOMPARE(got, content);
    // Both growing rows use the same file; left at 21 bytes, it would be over the bound when next
    // opened.
    if (!grown.isEmpty()) {
        QFile back(path);
        QVERIFY(back.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(back.write(before), before.size());
    }
}

QTEST_APPLESS_MAIN(tst_BoundedFile)
#include "tst_BoundedFile.moc"
