#include "LineWriter.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// Standard output pointed, for one test, at a pipe the test holds: read,
// closed, or left full. The test process keeps SIGPIPE's default, so a write
// that raised it would end the run.
class tst_LineWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void streams_data();
    void streams();
    void followsRedirection();
    void longTextWholeOrNotAtAll();

private:
    void redirect(int fd);
    QByteArray drain();

    int saved = -1;
    int fds[2] = {-1, -1};
};

void tst_LineWriter::init()
{
    QVERIFY(pipe2(fds, O_CLOEXEC) == 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    std::fflush(stdout);
    saved = dup(STDOUT_FILENO);
    redirect(fds[1]);
}

void tst_LineWriter::cleanup()
{
    redirect(saved);
    close(saved);
    for (int& fd : fds) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void tst_LineWriter::redirect(int fd)
{
    dup2(fd, STDOUT_FILENO);
}

QByteArray tst_LineWriter::drain()
{
    QByteArray all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        all.append(buffer, n);
    return all;
}

void tst_LineWriter::streams_data()
{
    QTest::addColumn<QString>("reader");
    QTest::newRow("read") << "read";
    QTest::newRow("gone") << "gone";
    QTest::newRow("full") << "full";
}

void tst_LineWriter::streams()
{
    QFETCH(QString, reader);

    if (reader == "gone") {
        close(fds[0]);
        fds[0] = -1;
        QVERIFY(!LineWriter::out("lost"));
        QVERIFY(!LineWriter::out("lost too"));
        return;
    }
    if (reader == "read") {
        QVERIFY(LineWriter::out("one"));
        QVERIFY(LineWriter::out("two\nthree"));
        QCOMPARE(drain(), QByteArray("one\ntwo\nthree\n"));
        return;
    }
    // A pipe nobody reads: the calls return, lines are dropped whole, and
    // once it is read again new lines arrive whole.
    const QByteArray line(99, 'x');
    int taken = 0;
    for (int i = 0; i < 200; ++i)
        taken += LineWriter::out(line) ? 1 : 0;
    QVERIFY(taken > 0 && taken < 200);
    const QByteArray first = drain();
    QCOMPARE(first, (line + '\n').repeated(taken));
    QVERIFY(LineWriter::out("after"));
    QCOMPARE(drain(), QByteArray("after\n"));
}

void tst_LineWriter::followsRedirection()
{
    QVERIFY(LineWriter::out("first"));
    int other[2];
    QVERIFY(pipe2(other, O_CLOEXEC | O_NONBLOCK) == 0);
    redirect(other[1]);
    QVERIFY(LineWriter::out("second"));
    char buffer[64] = {};
    const ssize_t n = read(other[0], buffer, sizeof buffer);
    close(other[0]);
    close(other[1]);
    QCOMPARE(QByteArray(buffer, int(qMax<ssize_t>(0, n))), QByteArray("second\n"));
    QCOMPARE(drain(), QByteArray("first\n"));
}

// A text as long as a line may be, into a pipe that has room for only part
// of it: dropped whole, and the next line that fits goes out on its own.
void tst_LineWriter::longTextWholeOrNotAtAll()
{
    QVERIFY(LineWriter::out(QByteArray(99, 'x')));
    QVERIFY(!LineWriter::out(QByteArray(LineWriter::maxLineBytes, 'y')));
    QCOMPARE(drain(), QByteArray(99, 'x') + '\n');
    QVERIFY(LineWriter::out("after"));
    QCOMPARE(drain(), QByteArray("after\n"));
}

QTEST_APPLESS_MAIN(tst_LineWriter)
#include "tst_LineWriter.moc"
