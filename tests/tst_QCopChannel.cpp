#include "QCopChannel.h"
#include "QCopOwner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

// The test binary doubles as the "other process" of these tests:
//   --hold CHANNEL   registers CHANNEL, prints "ready", echoes every message
//   --no-bus         checks the behaviour without a reachable bus
//   --ask CHANNEL    for every line on stdin prints "owner <QCopOwner pid>
//                    <ownerProcess> connections <n>" for CHANNEL
//   --lose CHANNEL   registers CHANNEL, prints whether it is registered, then,
//                    within that same pass, once a line comes on stdin, takes
//                    in what the bus thread posted until the channel shows
//                    unregistered ("gone") or 5 s have passed ("stale")
//   --twice CHANNEL  registers CHANNEL, then asks isRegistered() twice in one
//                    pass and prints both answers ("0 0", "1 1", ...)
//   --juggle CHANNEL for every line on stdin, "take" registers CHANNEL and
//                    "drop" lets it go; "ok" once the bus has handled it
//   --held CHANNEL   registers CHANNEL, prints "ready"; then each line on
//                    stdin, in a pass of its own: "hold" makes a CheckHold,
//                    "free" ends it, "ask" prints isRegistered(CHANNEL) and
//                    the milliseconds it took
static int helperMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argv[1];
    if (mode == "--twice") {
        QCopChannel channel(argv[2]);
        QTimer::singleShot(0, [&] {
            const bool first = QCopChannel::isRegistered(argv[2]);
            const bool second = QCopChannel::isRegistered(argv[2]);
            std::printf("%d %d\n", int(first), int(second));
            QCoreApplication::exit(0);
        });
        return app.exec();
    }
    if (mode == "--juggle") {
        std::unique_ptr<QCopChannel> held;
        char line[16];
        while (std::fgets(line, sizeof line, stdin)) {
            if (qstrncmp(line, "take", 4) == 0)
                held = std::make_unique<QCopChannel>(argv[2]);
            else
                held.reset();
            // The bus handles a connection's calls in order: once this is
            // answered, so is the release.
            QCopChannel::callBus("GetId");
            std::printf("ok\n");
            std::fflush(stdout);
        }
        return 0;
    }
    if (mode == "--lose") {
        QCopChannel channel(argv[2]);
        QTimer::singleShot(0, [&] {
            std::printf("%s\n", QCopChannel::isRegistered(argv[2]) ? "registered" : "unregistered");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return QCoreApplication::exit(1);
            QDeadlineTimer deadline(5000);
            bool gone = false;
            while (!gone && !deadline.hasExpired()) {
                QCoreApplication::sendPostedEvents();
                gone = !QCopChannel::isRegistered(argv[2]);
                QThread::msleep(10);
            }
            std::printf("%s\n", gone ? "gone" : "stale");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return app.exec();
    }
    if (mode == "--held") {
        QCopChannel channel(argv[2]);
        std::unique_ptr<QCopChannel::CheckHold> hold;
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char buffer[8];
            if (read(0, buffer, sizeof buffer) <= 0) {
                QCoreApplication::quit();
                return;
            }
            if (qstrncmp(buffer, "hold", 4) == 0) {
                hold = std::make_unique<QCopChannel::CheckHold>();
            } else if (qstrncmp(buffer, "free", 4) == 0) {
                hold.reset();
            } else {
                QElapsedTimer took;
                took.start();
                const bool registered = QCopChannel::isRegistered(argv[2]);
                std::printf("%d %lld\n", int(registered), took.elapsed());
                std::fflush(stdout);
            }
        });
        std::printf("ready\n");
        std::fflush(stdout);
        return app.exec();
    }
    if (mode == "--ask") {
        const QByteArray channel = argv[2];
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char buffer[64];
            if (read(0, buffer, sizeof buffer) <= 0) {
                QCoreApplication::quit();
                return;
            }
            std::printf("owner %lld %lld connections %d\n", QCopOwner::of(channel).processId(),
                        QCopChannel::ownerProcess(channel), QCopChannel::connectionCount());
            std::fflush(stdout);
        });
        QCopChannel::isRegistered(channel); // connects
        return app.exec();
    }
    if (mode == "--hold") {
        QCopChannel channel(argv[2]);
        QObject::connect(&channel, &QCopChannel::received, [](const QByteArray& msg, const QByteArray& data) {
            std::printf("got %s %s\n", msg.constData(), data.toHex().constData());
            std::fflush(stdout);
            if (msg == "quit()")
                QCoreApplication::quit();
        });
        std::printf("ready\n");
        std::fflush(stdout);
        return app.exec();
    }
    QCopChannel channel("EZX/Application/1");
    const bool registered = QCopChannel::isRegistered("EZX/Application/1");
    QCopChannel::send("EZX/Application/1", "raise()", QByteArray(4, '\0'));
    std::printf("%s\n", registered ? "registered" : "unregistered");
    return 0;
}

namespace {

// A bus daemon of the test's own, at `dir`, and this binary's helper `args`
// on it; true once the helper has said its first line.
bool startOnOwnBus(const QTemporaryDir& dir, QProcess& daemon, QProcess& child, const QStringList& args)
{
    const QString address = "unix:path=" + dir.filePath("bus");
    daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                 "--address=" + address});
    if (!daemon.waitForReadyRead(10000))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), args);
    return child.waitForReadyRead(10000);
}

} // namespace

class tst_QCopChannel : public QObject
{
    Q_OBJECT

private slots:
    void busName_data();
    void busName();
    void namesAreDistinct();
    void ownRegistrationSeenAtOnce();
    void messageRoundTrip();
    void otherProcess();
    void owner();
    void foreignNamesAreNoChannels_data();
    void foreignNamesAreNoChannels();
    void ownerAcrossRestart();
    void connectionLostWithinAPass();
    void checkHeldAcrossPasses();
    void noBus();
    void sizeGuard_data();
    void sizeGuard();
    void inFlightBytesGivenBack();
    void channelHandedBackAndForth();
    void oneAnswerAPass();
    void messagesWithoutReplyCostNoReplies();

private:
    QProcess* startHolder(const QByteArray& channel, const QString& address = QString());
};

// Letters and digits stay as they are; other bytes become an underscore and two lower-case hex
// digits, so '/' (0x2f) turns into _2f. The leading c keeps the last element valid for D-Bus,
// which allows neither an empty element nor one that starts with a digit.
void tst_QCopChannel::busName_data()
{
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("application") << QByteArray("EZX/Application/57")
                                 << "velkor.qcop.cEZX_2fApplication_2f57" << "/cEZX_2fApplication_2f57";
    QTest::newRow("underscore escaped") << QByteArray("a_b") << "velkor.qcop.ca_5fb" << "/ca_5fb";
    QTest::newRow("empty") << QByteArray() << "velkor.qcop.c" << "/c";
    // Escaping goes byte by byte, not by character: the two bytes c3 a4 give two escapes.
    QTest::newRow("high bytes") << QByteArray("\xc3\xa4") << "velkor.qcop.c_c3_a4" << "/c_c3_a4";
}

void tst_QCopChannel::busName()
{
    QFETCH(QByteArray, channel);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(QCopChannel::busName(channel), name);
    QCOMPARE(QCopChannel::objectPath(channel), path);
}

// Escaping the underscore itself is what keeps names apart: "a/b" becomes a_2fb, while the channel
// "a_2fb" becomes a_5f2fb. Two channels with the same name would leave the set smaller than the
// list.
void tst_QCopChannel::namesAreDistinct()
{
    // Channels that a naive escaping would fold together.
    const QList<QByteArray> channels{"a/b", "a_2fb", "a_b", "a.b", "a-b", "ab", "A/b", "a//b", "a/b/"};
    QSet<QString> names;
    for (const QByteArray& c : channels)
        names.insert(QCopChannel::busName(c));
    QCOMPARE(names.size(), channels.size());
}

// Uses plain QVERIFY, not QTRY_VERIFY, because a process must see its own registration change at
// once, without an event loop run in between. The inner scope ends the second listener first; the
// name has to stay until the last one goes.
void tst_QCopChannel::ownRegistrationSeenAtOnce()
{
    const QByteArray name = "EZX/Application/424242";
    QVERIFY(!QCopChannel::isRegistered(name));
    {
        QCopChannel first(name);
        QVERIFY(QCopChannel::isRegistered(name));
        {
            QCopChannel second(name);
            QVERIFY(QCopChannel::isRegistered(name));
        }
        QVERIFY2(QCopChannel::isRegistered(name), "one of two listeners left");
    }
    QVERIFY(!QCopChannel::isRegistered(name));
}

void tst_QCopChannel::messageRoundTrip()
{
    QCopChannel first("EZX/Test");
    QCopChannel second("EZX/Test");
    QSignalSpy spy1(&first, &QCopChannel::received);
    QSignalSpy spy2(&second, &QCopChannel::received);
    // A single send has to reach both listeners on the channel, once each.
    QCopChannel::send("EZX/Test", "raise()", QByteArray(4, '\0'));
    QTRY_COMPARE(spy1.count(), 1);
    QTRY_COMPARE(spy2.count(), 1);
    QCOMPARE(spy1.at(0).at(0).toByteArray(), QByteArray("raise()"));
    QCOMPARE(spy1.at(0).at(1).toByteArray(), QByteArray(4, '\0'));

    // Nobody listens there: dropped without harm. Messages arrive in order, so
    // once a later marker is in, nothing else came.
    QCopChannel::send("EZX/Nobody", "raise()", QByteArray());
    QCopChannel::send("EZX/Test", "marker()", QByteArray());
    QTRY_COMPARE(spy1.count(), 2);
    QCOMPARE(spy1.at(1).at(0).toByteArray(), QByteArray("marker()"));
}

// Starts this binary with --hold and swallows its "ready" line, so the next line read is an echoed
// message. If nothing comes within 10 s the process is returned all the same, and the caller's own
// checks fail. Callers delete it; the parent object cleans up when a failed check returns early.
// An empty address leaves the child on the inherited bus.
QProcess* tst_QCopChannel::startHolder(const QByteArray& channel, const QString& address)
{
    auto* holder = new QProcess(this);
    if (!address.isEmpty()) {
        // setProcessEnvironment() replaces the whole environment, so the change is made to a copy
        // of the current one.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        holder->setProcessEnvironment(env);
    }
    holder->start(QCoreApplication::applicationFilePath(), {"--hold", QString::fromLatin1(channel)});
    if (!holder->waitForReadyRead(10000))
        return holder;
    holder->readLine();
    return holder;
}

void tst_QCopChannel::otherProcess()
{
    const QByteArray name = "EZX/Application/31337";
    QProcess* holder = startHolder(name);
    // The holder is ready, but this process hears of the new name from the bus and may lag behind,
    // hence the retry.
    QTRY_VERIFY(QCopChannel::isRegistered(name));

    QCopChannel::send(name, "hello()", QByteArray::fromHex("00010203"));
    QVERIFY(holder->waitForReadyRead(5000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("got hello() 00010203"));

    QCopChannel::send(name, "quit()", QByteArray());
    QVERIFY(holder->waitForFinished(5000));
    QTRY_VERIFY(!QCopChannel::isRegistered(name));
    delete holder;
}

// The owner is the holding process, and a message sent to an owner never
// reaches whoever holds the channel after it.
void tst_QCopChannel::owner()
{
    const QByteArray name = "EZX/Test/owned";
    QVERIFY(!QCopOwner::of(name).isValid());
    {
        QCopChannel own(name);
        QCOMPARE(QCopOwner::of(name).processId(), QCoreApplication::applicationPid());
        QCOMPARE(QCopChannel::ownerProcess(name), QCoreApplication::applicationPid());
    }
    QCOMPARE(QCopChannel::ownerProcess(name), 0);
    QProcess* first = startHolder(name);
    QTRY_COMPARE(QCopOwner::of(name).processId(), first->processId());
    QTRY_COMPARE(QCopChannel::ownerProcess(name), first->processId());
    // Kept beyond the life of the first holder, to be used below as an address that is out of
    // date.
    const QCopOwner firstOwner = QCopOwner::of(name);
    QCopChannel::send(firstOwner, name, "quit()");
    QVERIFY(first->waitForFinished(5000));
    delete first;

    QProcess* second = startHolder(name);
    QTRY_COMPARE(QCopOwner::of(name).processId(), second->processId());
    QTRY_COMPARE(QCopChannel::ownerProcess(name), second->processId());
    // Sent before the marker, so a wrongly delivered stale() would be the first line the second
    // holder prints. Reading "got marker()" first shows it was dropped.
    QCopChannel::send(firstOwner, name, "stale()");
    QCopChannel::send(QCopOwner::of(name), name, "marker()");
    QVERIFY(second->waitForReadyRead(5000));
    QCOMPARE(second->readLine().trimmed(), QByteArray("got marker()"));
    QCopChannel::send(name, "quit()");
    QVERIFY(second->waitForFinished(5000));
    delete second;
    QTRY_COMPARE(QCopChannel::ownerProcess(name), 0);
}

// Bus names under our prefix that no channel's escaping makes, held by
// someone: no channel, least of all the one a loose reading would take
// them for, counts as registered.
void tst_QCopChannel::foreignNamesAreNoChannels_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("lookalike");
    // Why no channel yields these: "A" is never escaped, so it gives cA and not c_41; hex digits
    // are lower-case; _2 lacks its second digit; zz is not hex; and the last name lacks the c.
    QTest::newRow("escaped letter") << "velkor.qcop.c_41" << QByteArray("A");
    QTest::newRow("upper-case hex") << "velkor.qcop.cEZX_2FTest" << QByteArray("EZX/Test");
    QTest::newRow("escape cut short") << "velkor.qcop.cab_2" << QByteArray("ab");
    QTest::newRow("stray underscore") << "velkor.qcop.ca_zz" << QByteArray("a_zz");
    QTest::newRow("another prefix") << "velkor.qcop.xA" << QByteArray("A");
}

void tst_QCopChannel::foreignNamesAreNoChannels()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, lookalike);
    // Taken by hand, so the table learns of both from the bus, in order.
    const QString marker = QCopChannel::busName("EZX/Test/marker");
    // Runs even when a check below returns early. Waiting for the marker to vanish matters for the
    // next row: a marker left over from this one would satisfy its wait before the new service
    // name had been noticed.
    const auto release = qScopeGuard([&] {
        for (const QString& n : {service, marker})
            QCopChannel::callBus("ReleaseName", {n});
        QTRY_VERIFY(!QCopChannel::isRegistered("EZX/Test/marker"));
    });
    // The second argument is the flags word of RequestName; it has to be unsigned to match the
    // D-Bus signature.
    for (const QString& n : {service, marker})
        QCOMPARE(QCopChannel::callBus("RequestName", {n, 0u}).type(), QDBusMessage::ReplyMessage);
    // The marker was requested last, so once it shows, the foreign name has been seen too and the
    // negative checks below mean something.
    QTRY_VERIFY(QCopChannel::isRegistered("EZX/Test/marker"));
    QVERIFY(!QCopChannel::isRegistered(lookalike));
    QCOMPARE(QCopChannel::ownerProcess(lookalike), 0);
}

// A restarted bus gives out the same unique names again, to other
// processes: what the old bus said of a name's process counts no more.
void tst_QCopChannel::ownerAcrossRestart()
{
    const QByteArray name = "EZX/Application/77";
    QTemporaryDir dir;
    // Both daemons listen on the same path, which lets the asker find the second one with its
    // environment unchanged.
    const QString address = "unix:path=" + dir.filePath("bus");
    const auto startBus = [&](QProcess& daemon) {
        // The daemon prints its address on stdout, and that output serves as the sign that it is
        // up. With --nofork it remains the direct child, so kill() hits the daemon itself.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                     "--address=" + address});
        return daemon.waitForReadyRead(10000);
    };
    QProcess first;
    QVERIFY(startBus(first));

    // The asker connects first on each bus, so the holder after it gets
    // the same unique name on both.
    QProcess asker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    asker.setProcessEnvironment(env);
    asker.start(QCoreApplication::applicationFilePath(), {"--ask", QString::fromLatin1(name)});
    QVERIFY(asker.waitForStarted());
    // Returns an empty array on timeout, which the retrying comparisons simply treat as a mismatch
    // and ask again.
    const auto ask = [&] {
        asker.write("?\n");
        return asker.waitForReadyRead(5000) ? asker.readLine().trimmed() : QByteArray();
    };
    QCOMPARE(ask(), QByteArray("owner 0 0 connections 1"));
    std::unique_ptr<QProcess> holder(startHolder(name, address));
    const QByteArray before = "owner " + QByteArray::number(holder->processId()) + ' '
        + QByteArray::number(holder->processId()) + " connections 1";
    QTRY_COMPARE(ask(), before);

    holder->kill();
    holder->waitForFinished();
    first.kill();
    first.waitForFinished();
    QProcess second;
    QVERIFY(startBus(second));
    // A count of 2 shows that the asker has reconnected. This must come before the next holder
    // starts, or the holder could connect first and get a different unique name from last time.
    QTRY_COMPARE_WITH_TIMEOUT(ask(), QByteArray("owner 0 0 connections 2"), 10000);
    holder.reset(startHolder(name, address));
    // A process id remembered from the old bus would show up here as the first holder's number.
    const QByteArray after = "owner " + QByteArray::number(holder->processId()) + ' '
        + QByteArray::number(holder->processId()) + " connections 2";
    QTRY_COMPARE(ask(), after);

    holder->kill();
    holder->waitForFinished();
    asker.closeWriteChannel();
    QVERIFY(asker.waitForFinished(5000));
    second.kill();
    second.waitForFinished();
}

// A pass's questions take its first one's word, but not past the loss of
// the connection: the bus gone mid-pass, the next question says so.
void tst_QCopChannel::connectionLostWithinAPass()
{
    QTemporaryDir dir;
    QProcess daemon;
    QProcess child;
    QVERIFY(startOnOwnBus(dir, daemon, child, {"--lose", "EZX/Test/lost"}));
    QCOMPARE(child.readLine().trimmed(), QByteArray("registered"));
    daemon.kill();
    QVERIFY(daemon.waitForFinished(5000));
    child.write("go\n");
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("gone"));
}

// While a CheckHold lives, later passes take its first check's word: a bus
// stopped meanwhile is not asked again. Once it ends, the next pass checks,
// and a bus that does not answer counts as none.
void tst_QCopChannel::checkHeldAcrossPasses()
{
    QTemporaryDir dir;
    QProcess daemon;
    QProcess child;
    const auto resume = qScopeGuard([&] {
        if (daemon.processId() > 0)
            ::kill(pid_t(daemon.processId()), SIGCONT);
    });
    QVERIFY(startOnOwnBus(dir, daemon, child, {"--held", "EZX/Test/held"}));
    QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
    const auto ask = [&](const QByteArray& line) {
        child.write(line + "\n");
        if (line != "ask")
            QThread::msleep(50);
        else if (!child.waitForReadyRead(10000))
            return QList<QByteArray>();
        return line == "ask" ? child.readLine().trimmed().split(' ') : QList<QByteArray>();
    };
    ask("hold");
    QCOMPARE(ask("ask").value(0), QByteArray("1"));
    QCOMPARE(::kill(pid_t(daemon.processId()), SIGSTOP), 0);
    const QList<QByteArray> held = ask("ask");
    QCOMPARE(held.value(0), QByteArray("1"));
    QVERIFY2(held.value(1).toInt() < 100, held.value(1).constData());
    ask("free");
    const QList<QByteArray> freed = ask("ask");
    QCOMPARE(freed.value(0), QByteArray("0"));
    QVERIFY2(freed.value(1).toInt() >= 300, freed.value(1).constData());
    child.kill();
    child.waitForFinished();
}

void tst_QCopChannel::noBus()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing listens at this path, so the child's connection attempt fails.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velkor-bus");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--no-bus"});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("unregistered"));
}

// A message larger than 1 MiB is dropped, whichever of its arguments makes
// it so, its name included; one just below is delivered. The marker after
// it proves absence: messages arrive in order.
void tst_QCopChannel::sizeGuard_data()
{
    QTest::addColumn<int>("msgBytes");
    QTest::addColumn<int>("dataBytes");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("name of 2 MiB") << 2 * 1024 * 1024 << 0 << false;
    QTest::newRow("data of 2 MiB") << 8 << 2 * 1024 * 1024 << false;
    QTest::newRow("name and data of 600 KiB each") << 600 * 1024 << 600 * 1024 << false;
    QTest::newRow("data of 900 KiB") << 8 << 900 * 1024 << true;
}

void tst_QCopChannel::sizeGuard()
{
    QFETCH(int, msgBytes);
    QFETCH(int, dataBytes);
    QFETCH(bool, delivered);

    QCopChannel channel("EZX/Test/size");
    QSignalSpy spy(&channel, &QCopChannel::received);
    QCopChannel::send("EZX/Test/size", QByteArray(msgBytes, 'm'), QByteArray(dataBytes, 'd'));
    QCopChannel::send("EZX/Test/size", "marker()");
    QTRY_VERIFY(!spy.isEmpty() && spy.constLast().at(0).toByteArray() == "marker()");
    QCOMPARE(spy.count(), delivered ? 2 : 1);
}

// What waits for the GUI thread counts against a budget of 4 MiB only while
// it waits: 12 MiB sent one message after the other all arrive.
void tst_QCopChannel::inFlightBytesGivenBack()
{
    QCopChannel channel("EZX/Test/budget");
    QSignalSpy spy(&channel, &QCopChannel::received);
    for (int i = 1; i <= 14; ++i) {
        QCopChannel::send("EZX/Test/budget", "chunk()", QByteArray(900 * 1024, 'x'));
        QTRY_COMPARE(spy.count(), i);
    }
}

// Two processes hand a channel to each other while this one takes in none
// of the bus's news; the answers to its questions for the pid of each new
// owner come late, after the channel has moved on. It must end owned by the
// last holder, not by whoever an early answer named.
void tst_QCopChannel::channelHandedBackAndForth()
{
    const QByteArray name = "EZX/Test/juggled";
    QCOMPARE(QCopChannel::ownerProcess(name), 0); // connected, and told of changes from now on
    QProcess a;
    QProcess b;
    for (QProcess* p : {&a, &b}) {
        p->start(QCoreApplication::applicationFilePath(), {"--juggle", QString::fromLatin1(name)});
        QVERIFY(p->waitForStarted());
    }
    const auto tell = [](QProcess& p, const char* what) {
        p.write(what);
        return p.waitForReadyRead(5000) && p.readLine() == "ok\n";
    };
    // A owns, B queues; then it goes B, A, B.
    QVERIFY(tell(a, "take\n"));
    QVERIFY(tell(b, "take\n"));
    QVERIFY(tell(a, "drop\n"));
    QVERIFY(tell(a, "take\n"));
    QVERIFY(tell(b, "drop\n"));
    QVERIFY(tell(b, "take\n"));
    QVERIFY(tell(a, "drop\n"));
    // The bus answers in order: its news of the changes are in once a call
    // made after them is answered, and so are the answers to the questions
    // those news raise. Both taken in, and only then the question.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(QCopChannel::callBus("GetId").type(), QDBusMessage::ReplyMessage);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }
    QCOMPARE(QCopChannel::ownerProcess(name), b.processId());
    for (QProcess* p : {&a, &b}) {
        p->closeWriteChannel();
        QVERIFY(p->waitForFinished(5000));
    }
}

// A bus that answers the pass's check with an error (here its policy
// refuses GetId) counts as no bus for the whole pass, not only for its
// first question.
void tst_QCopChannel::oneAnswerAPass()
{
    QTemporaryDir dir;
    const QString address = "unix:path=" + dir.filePath("bus");
    QFile config(dir.filePath("bus.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>" + address.toUtf8() + "</listen>"
                 "<auth>EXTERNAL</auth><policy context=\"default\">"
                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                 "<allow own=\"*\"/><deny send_destination=\"org.freedesktop.DBus\" "
                 "send_interface=\"org.freedesktop.DBus\" send_member=\"GetId\"/>"
                 "</policy></busconfig>\n");
    config.close();
    QProcess daemon;
    daemon.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--nopidfile",
                                 "--print-address=1"});
    QVERIFY(daemon.waitForReadyRead(10000));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--twice", "EZX/Test/twice"});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("0 0"));
    daemon.kill();
    daemon.waitForFinished();
}

// Calls are answered up to a budget; messages that want no reply (QCop's
// own sends) must not spend it: a caller after a burst of them, within the
// budget's burst, gets every answer.
void tst_QCopChannel::messagesWithoutReplyCostNoReplies()
{
    const QByteArray name = "EZX/Budget";
    QCopChannel channel(name);
    QSignalSpy spy(&channel, &QCopChannel::received);
    QTRY_VERIFY(QCopChannel::isRegistered(name));
    QDBusConnection peer = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                         QStringLiteral("budget-peer"));
    const auto cleanup = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("budget-peer")); });
    QVERIFY(peer.isConnected());
    QDBusMessage call = QDBusMessage::createMethodCall(QCopChannel::busName(name), QCopChannel::objectPath(name),
                                                       QStringLiteral("velkor.QCop"), QStringLiteral("message"));
    call.setArguments({QStringLiteral("tick()"), QByteArray()});
    const int quiet = 600;
    for (int i = 0; i < quiet; ++i)
        QVERIFY(peer.send(call)); // sent wanting no reply
    const int asked = 20;
    int answered = 0;
    int ended = 0;
    for (int i = 0; i < asked; ++i) {
        auto* watcher = new QDBusPendingCallWatcher(peer.asyncCall(call, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [&, watcher] {
            ++ended;
            answered += watcher->isError() ? 0 : 1;
            watcher->deleteLater();
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended, asked, 10000);
    QCOMPARE(answered, asked);
    QTRY_COMPARE(spy.count(), quiet + asked);
}

int main(int argc, char** argv)
{
    if (argc > 1 && (qstrcmp(argv[1], "--hold") == 0 || qstrcmp(argv[1], "--no-bus") == 0
                     || qstrcmp(argv[1], "--ask") == 0 || qstrcmp(argv[1], "--lose") == 0
                     || qstrcmp(argv[1], "--juggle") == 0 || qstrcmp(argv[1], "--twice") == 0
                     || qstrcmp(argv[1], "--held") == 0))
        return helperMain(argc, argv);
    QCoreApplication app(argc, argv);
    tst_QCopChannel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QCopChannel.moc"
