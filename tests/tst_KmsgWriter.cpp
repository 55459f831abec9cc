#include "KmsgWriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_KmsgWriter : public QObject
{
    Q_OBJECT

private slots:
    void expand();
    void write_data();
    void write();
};

void tst_KmsgWriter::expand()
{
    QCOMPARE(KmsgWriter::expand({"chord"}), QStringList({"801c", "800b"}));
    // Only "chord" is replaced, by 801c and then 800b. Other codes pass through in place, so the
    // 800b that follows stays as a second one.
    QCOMPARE(KmsgWriter::expand({"8001", "chord", "800b"}), QStringList({"8001", "801c", "800b", "800b"}));
    const QByteArray line = KmsgWriter::keypadLine("801c");
    QVERIFY2(QRegularExpression("^<4>\\[ *\\d+\\.\\d{6}\\] add keypad event 0x801c\\n$").match(QString::fromLatin1(line)).hasMatch(),
             line.constData());
}

void tst_KmsgWriter::write_data()
{
    QTest::addColumn<QString>("log"); // fifo, file, big file (3 GiB, sparse) or missing
    QTest::addColumn<bool>("reader");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    QTest::newRow("FIFO with a reader") << "fifo" << true << true << "";
    QTest::newRow("FIFO nobody reads") << "fifo" << false << false << "nobody reads the log";
    QTest::newRow("plain file") << "file" << false << true << "";
    // Past what a 32-bit off_t holds: stat() and open() must not give EOVERFLOW.
    QTest::newRow("plain file past 2 GiB") << "big file" << false << true << "";
    QTest::newRow("no log") << "missing" << false << false << "proc/kmsg";
}

void tst_KmsgWriter::write()
{
    QFETCH(QString, log);
    QFETCH(bool, reader);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("proc"));
    const QByteArray path = QFile::encodeName(root.filePath("proc/kmsg"));
    if (log == "fifo")
        QCOMPARE(mkfifo(path.constData(), 0600), 0);
    const qint64 size = log == "big file" ? qint64(3) << 30 : 0;
    if (log == "file" || log == "big file") {
        QFile file(root.filePath("proc/kmsg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    int fd = -1;
    if (reader)
        QVERIFY((fd = open(path.constData(), O_RDONLY | O_NONBLOCK)) >= 0);

    KmsgWriter writer(root.path());
    QCOMPARE(writer.write({"801c", "800b"}, 200), ok);
    QVERIFY2(writer.error().contains(error), qPrintable(writer.error()));
    if (!ok)
        return;

    QByteArray text;
    if (reader) {
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        close(fd);
        QVERIFY(n > 0);
        text = QByteArray(buffer, int(n));
    } else {
        QFile in(root.filePath("proc/kmsg"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(in.seek(size));
        text = in.readAll();
    }
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith("] add keypad event 0x801c"));
    QVERIFY(lines.at(1).endsWith("] add keypad event 0x800b"));
    QCOMPARE(lines.at(2), QByteArray());
}

QTEST_GUILESS_MAIN(tst_KmsgWriter)
#include "tst_KmsgWriter.moc"
