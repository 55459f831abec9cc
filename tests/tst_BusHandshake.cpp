#include "BusHandshake.h"
#include "HostilePeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(HostilePeer::Kind)

class tst_BusHandshake : public QObject
{
    Q_OBJECT

private slots:
    void peer_data();
    void peer();
    void address_data();
    void address();
    void shutDownConnections();
};

// What sits at the other end of the socket, and whether it counts as a bus.
void tst_BusHandshake::peer_data()
{
    QTest::addColumn<HostilePeer::Kind>("kind");
    QTest::addColumn<int>("delayMs");   // each reply this late (Slow)
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("withinMs"); // the verdict comes this soon (0: by the deadline)

    QTest::newRow("silent") << HostilePeer::Silent << 0 << 300 << false << 0;
    QTest::newRow("AUTH only") << HostilePeer::AuthOnly << 0 << 300 << false << 0;
    // The handshake is complete: a stall after it is for the connection's
    // first call to find.
    QTest::newRow("Hello only") << HostilePeer::HelloOnly << 0 << 300 << true << 0;
    QTest::newRow("garbage") << HostilePeer::Garbage << 0 << 300 << false << 0;
    // Given up at once, not read on until the deadline.
    QTest::newRow("more garbage than any reply") << HostilePeer::Flood << 0 << 10000 << false << 2000;
    QTest::newRow("authentication refused") << HostilePeer::Rejects << 0 << 300 << false << 0;
    QTest::newRow("Hello answered with an error") << HostilePeer::RefusesHello << 0 << 300 << false << 0;
    QTest::newRow("slow, within the deadline") << HostilePeer::Slow << 50 << 2000 << true << 0;
    QTest::newRow("slow, past the deadline") << HostilePeer::Slow << 400 << 600 << false << 0;
}

void tst_BusHandshake::peer()
{
    QFETCH(HostilePeer::Kind, kind);
    QFETCH(int, delayMs);
    QFETCH(int, timeoutMs);
    QFETCH(bool, answers);
    QFETCH(int, withinMs);

    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    HostilePeer other(kind, delayMs);
    other.serve(fds[1]);
    QElapsedTimer took;
    took.start();
    QCOMPARE(BusHandshake::answersOn(fds[0], timeoutMs), answers);
    // Whatever the peer does, the deadline holds (with room for a loaded machine).
    QVERIFY2(took.elapsed() < (withinMs > 0 ? withinMs : timeoutMs + 2000), qPrintable(QString::number(took.elapsed())));
    ::close(fds[0]);
}

void tst_BusHandshake::address_data()
{
    QTest::addColumn<QString>("address"); // "@bus": this test's own bus; "@silent": a silent peer's socket
    QTest::addColumn<bool>("answers");

    QTest::newRow("the session bus") << "@bus" << true;
    QTest::newRow("a silent peer's socket") << "@silent" << false;
    QTest::newRow("no socket there") << "unix:path=/nonexistent/velkor-bus" << false;
    QTest::newRow("empty path") << "unix:path=" << false;
    // Left to the bus library, which bounds what it does there.
    QTest::newRow("another transport") << "tcp:host=localhost,port=1" << true;
}

void tst_BusHandshake::address()
{
    QFETCH(QString, address);
    QFETCH(bool, answers);

    QTemporaryDir dir;
    HostilePeer silent(HostilePeer::Silent);
    if (address == QLatin1String("@bus")) {
        address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(!address.isEmpty());
    } else if (address == QLatin1String("@silent")) {
        QVERIFY(silent.listen(dir.filePath(QStringLiteral("bus"))));
        address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"));
    }
    QCOMPARE(BusHandshake::answers(address, 500), answers);
}

// A connection to the address ends for whoever waits on it; one to another
// address does not (its name extends the first's), and neither is closed.
void tst_BusHandshake::shutDownConnections()
{
    QTemporaryDir dir;
    HostilePeer first(HostilePeer::Silent);
    HostilePeer second(HostilePeer::Silent);
    const QString firstPath = dir.filePath(QStringLiteral("first"));
    QVERIFY(first.listen(firstPath));
    const QString secondPath = firstPath + QStringLiteral("2");
    QVERIFY(second.listen(secondPath));
    const auto connectTo = [](const QString& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where = {};
        where.sun_family = AF_UNIX;
        qstrncpy(where.sun_path, QFile::encodeName(path).constData(), sizeof where.sun_path);
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 ? fd : -1;
    };
    const int toFirst = connectTo(firstPath);
    const int toSecond = connectTo(secondPath);
    QVERIFY(toFirst >= 0 && toSecond >= 0);
    BusHandshake::shutDownConnectionsTo(QStringLiteral("unix:path=") + firstPath);
    char byte = 0;
    QCOMPARE(::recv(toFirst, &byte, 1, 0), ssize_t(0));
    QCOMPARE(::recv(toSecond, &byte, 1, MSG_DONTWAIT), ssize_t(-1));
    QCOMPARE(errno, EAGAIN);
    QVERIFY(::close(toFirst) == 0 && ::close(toSecond) == 0);
}

QTEST_GUILESS_MAIN(tst_BusHandshake)
#include "tst_BusHandshake.moc"
