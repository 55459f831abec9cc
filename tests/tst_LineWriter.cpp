#include "LineWriter.h"

#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Standard output pointed, for one test, at a pipe the test holds (or a
// stream socket): read, closed, or left full. The test process keeps SIGPIPE's default, so a write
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
    void lineCutShortIsFinished();
    void terminalThatWouldStop_data();
    void terminalThatWouldStop();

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

// A pipe takes a line whole or not at all; a stream socket can take part of
// one. The rest goes out before any later line, so the reader never sees a
// line cut short or two run together. Caught: the rest of a line taken in
// part dropped.
void tst_LineWriter::lineCutShortIsFinished()
{
    int sockets[2];
    QVERIFY(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) == 0);
    const int small = 4096;
    setsockopt(sockets[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    fcntl(sockets[0], F_SETFL, O_NONBLOCK);
    redirect(sockets[1]);
    close(sockets[1]);
    close(fds[0]);
    fds[0] = sockets[0];

    QByteArray taken;
    for (char c = 'a'; c <= 'z'; ++c) {
        const QByteArray line(LineWriter::maxLineBytes, c);
        if (LineWriter::out(line))
            taken += line + '\n';
    }
    const QByteArray first = drain();
    const int lineBytes = LineWriter::maxLineBytes + 1;
    QVERIFY2(first.size() % lineBytes != 0, "no line was taken in part");
    QVERIFY(LineWriter::out("after"));
    // Each line by its first byte and length: "a4095 b4095 after".
    const auto lines = [](const QByteArray& text) {
        QByteArrayList out;
        for (const QByteArray& line : text.split('\n'))
            out << (line.size() > 10 ? line.left(1) + QByteArray::number(line.size()) : line);
        return out.join(' ');
    };
    QCOMPARE(lines(first + drain()), lines(taken + "after\n"));
}

void tst_LineWriter::terminalThatWouldStop_data()
{
    QTest::addColumn<bool>("background"); // the writer's process group is not the terminal's
    QTest::addColumn<bool>("tostop");
    QTest::addColumn<bool>("taken");

    QTest::newRow("background, tostop") << true << true << false;
    QTest::newRow("background, no tostop") << true << false << true;
    QTest::newRow("foreground, tostop") << false << true << true;
}

// A terminal of a session of its own, which a process of the session writes
// a line to: a write that would stop the writer (SIGTTOU) is dropped, any
// other goes out.
void tst_LineWriter::terminalThatWouldStop()
{
    QFETCH(bool, background);
    QFETCH(bool, tostop);
    QFETCH(bool, taken);

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0);
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    const QByteArray terminal = ptsname(master);
    // Exit status of the session's leader: 0 dropped, 1 taken, 2 set-up
    // failed, 3 the writer was stopped.
    const pid_t leader = fork();
    QVERIFY(leader >= 0);
    if (leader == 0) {
        if (setsid() < 0)
            _exit(2);
        const int slave = ::open(terminal.constData(), O_RDWR); // the session's terminal
        termios settings = {};
        if (slave < 0 || tcgetattr(slave, &settings) != 0)
            _exit(2);
        settings.c_lflag = tostop ? settings.c_lflag | TOSTOP : settings.c_lflag & ~TOSTOP;
        if (tcsetattr(slave, TCSANOW, &settings) != 0)
            _exit(2);
        const pid_t writer = fork();
        if (writer == 0) {
            if (background)
                setpgid(0, 0);
            dup2(slave, STDOUT_FILENO);
            _exit(LineWriter::out("from the session") ? 1 : 0);
        }
        if (writer < 0)
            _exit(2);
        if (background)
            setpgid(writer, writer);
        int status = 0;
        waitpid(writer, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            ::kill(writer, SIGKILL);
            waitpid(writer, &status, 0);
            _exit(3);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
    }
    int status = 0;
    QCOMPARE(waitpid(leader, &status, 0), leader);
    char said[256] = {};
    fcntl(master, F_SETFL, O_NONBLOCK);
    const ssize_t got = read(master, said, sizeof said - 1);
    ::close(master);
    QVERIFY(WIFEXITED(status));
    QVERIFY2(WEXITSTATUS(status) != 3, "the line stopped its writer");
    QCOMPARE(WEXITSTATUS(status), taken ? 1 : 0);
    QCOMPARE(got > 0 && QByteArray(said).contains("from the session"), taken);
}

QTEST_APPLESS_MAIN(tst_LineWriter)
#include "tst_LineWriter.moc"
