#include "IconFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

// Icon files by the rules the lists need, from files of every kind. The last
// test hangs reads for good (HungRead.cpp), so it stays last.
class tst_IconFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void load_data();
    void load();
    void changedFileReadAgain();
    void renamedOverWithSameSizeAndTime();
    void hungRead();

private:
    QString makeImage(const QString& name, int width, int height, Qt::GlobalColor colour = Qt::red,
                      const char* format = "PNG");

    QTemporaryDir dir;
};

namespace {

int openPlain(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

QPixmap loadIcon(const QString& path)
{
    return IconFile::load(path, openPlain);
}

} // namespace

QString tst_IconFile::makeImage(const QString& name, int width, int height, Qt::GlobalColor colour,
                                const char* format)
{
    // One bit a pixel: a huge image stays cheap to make here.
    const bool huge = qint64(width) * height > 4 * 1024 * 1024;
    QImage image(width, height, huge ? QImage::Format_Mono : QImage::Format_RGB32);
    if (huge) {
        image.setColorTable({QColor(colour).rgb(), QColor(Qt::black).rgb()});
        image.fill(0);
    } else {
        image.fill(colour);
    }
    const QString path = dir.filePath(name);
    return image.save(path, format) ? path : QString();
}

void tst_IconFile::initTestCase()
{
    QVERIFY(dir.isValid());
}

void tst_IconFile::load_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("shown"); // invalid: refused

    QTest::newRow("small, kept") << makeImage("small.png", 32, 20) << QSize(32, 20);
    QTest::newRow("list size") << makeImage("list.png", 48, 48) << QSize(48, 48);
    QTest::newRow("wide, scaled with its aspect")
        << makeImage("wide.png", 200, 100) << QSize(48, 24);
    QTest::newRow("at the pixel budget") << makeImage("budget.png", 1024, 1024) << QSize(48, 48);
    QTest::newRow("one row over the budget") << makeImage("over.png", 1024, 1025) << QSize();
    QTest::newRow("5790x5790") << makeImage("huge.png", 5790, 5790) << QSize();
    QTest::newRow("1 x 2 000 000, thin but over") << makeImage("thin.png", 1, 2000000) << QSize();

    const QString junk = dir.filePath("junk.png");
    QFile out(junk);
    out.open(QIODevice::WriteOnly);
    out.write("not an image at all");
    out.close();
    QTest::newRow("not an image") << junk << QSize();
    const QString empty = dir.filePath("empty.png");
    QFile(empty).open(QIODevice::WriteOnly);
    QTest::newRow("empty file") << empty << QSize();
    QTest::newRow("missing") << dir.filePath("missing.png") << QSize();
    QTest::newRow("empty path") << QString() << QSize();
    QDir().mkpath(dir.filePath("folder.png"));
    QTest::newRow("directory") << dir.filePath("folder.png") << QSize();
    const QString fifo = dir.filePath("fifo.png");
    mkfifo(QFile::encodeName(fifo).constData(), 0600);
    QTest::newRow("FIFO nobody writes") << fifo << QSize();
}

void tst_IconFile::load()
{
    QFETCH(QString, file);
    QFETCH(QSize, shown);
    // The same rules in a refresh's batch or on its own.
    for (const bool inBatch : {false, true}) {
        std::optional<FileBatch> batch;
        if (inBatch) {
            batch.emplace(openPlain);
            IconFile::readAhead();
        }
        const QPixmap icon = loadIcon(file);
        QCOMPARE(icon.isNull(), !shown.isValid());
        if (shown.isValid()) {
            QCOMPARE(icon.size(), shown);
            QCOMPARE(icon.toImage().pixel(icon.width() / 2, icon.height() / 2), QColor(Qt::red).rgb());
        }
    }
}

// A file read before is not decoded again while it is unchanged, but a file
// rewritten since shows its new image, even when only its modification time
// tells it from what it was (same file, same size: an uncompressed image
// of the same dimensions). Within one batch a file is read once.
void tst_IconFile::changedFileReadAgain()
{
    const QString path = makeImage(QStringLiteral("changing.bmp"), 16, 16, Qt::red, "BMP");
    struct stat before;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    const QPixmap first = loadIcon(path);
    QCOMPARE(first.toImage().pixelColor(8, 8), QColor(Qt::red));
    QCOMPARE(loadIcon(path).cacheKey(), first.cacheKey());

    {
        FileBatch batch(openPlain);
        IconFile::readAhead();
        QCOMPARE(loadIcon(path).cacheKey(), first.cacheKey());
        QCOMPARE(makeImage(QStringLiteral("changing.bmp"), 16, 16, Qt::blue, "BMP"), path);
        // File times tick coarsely: make sure this rewrite has one of its own.
        QFile changed(path);
        QVERIFY(changed.open(QIODevice::ReadWrite));
        QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        changed.close();
        struct stat after;
        QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(loadIcon(path).cacheKey(), first.cacheKey());
    }
    {
        // Read ahead or on its own, the new image.
        FileBatch batch(openPlain);
        IconFile::readAhead();
        QCOMPARE(loadIcon(path).toImage().pixelColor(8, 8), QColor(Qt::blue));
    }
    QCOMPARE(loadIcon(path).toImage().pixelColor(8, 8), QColor(Qt::blue));
    QVERIFY(QFile::remove(path));
    QVERIFY(loadIcon(path).isNull());
}

// Another file renamed into an icon's place shows its image, even when its
// size and modification time are the old file's: only its inode tells.
void tst_IconFile::renamedOverWithSameSizeAndTime()
{
    const QString path = makeImage(QStringLiteral("replaced.bmp"), 16, 16, Qt::red, "BMP");
    const QString next = makeImage(QStringLiteral("replacement.bmp"), 16, 16, Qt::blue, "BMP");
    QCOMPARE(loadIcon(path).toImage().pixelColor(8, 8), QColor(Qt::red));
    struct stat before;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(next).constData(), times, 0), 0);
    QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
    struct stat after;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QVERIFY(after.st_ino != before.st_ino);
    QCOMPARE(loadIcon(path).toImage().pixelColor(8, 8), QColor(Qt::blue));
}

void tst_IconFile::hungRead()
{
    QDir().mkpath(dir.filePath("hung-fs"));
    const QString good = makeImage("good.png", 16, 16);
    const QString hung = makeImage(QStringLiteral("hung-fs/icon.png"), 16, 16);
    qputenv("VELKOR_HANG_READS", "/hung-fs/");

    // The load gives up in time; the file is not tried again while its read
    // hangs, in this batch or a later one, and other files still load, read
    // ahead or not.
    QCOMPARE(loadIcon(good).size(), QSize(16, 16));
    {
        FileBatch batch(openPlain);
        IconFile::readAhead();
        QVERIFY(loadIcon(hung).isNull());
        QVERIFY(loadIcon(hung).isNull());
        QCOMPARE(loadIcon(good).size(), QSize(16, 16));
    }
    QVERIFY(loadIcon(hung).isNull());
    QCOMPARE(loadIcon(good).size(), QSize(16, 16));
}

QTEST_MAIN(tst_IconFile)
#include "tst_IconFile.moc"
