/*
 * Drives the application object from outside, by QCop messages, signals and environment variables,
 * and checks what its main widget, slots and event loop do. One CountingApp built in main serves
 * all the tests in this process, so init puts its shared state back before each row. Message tests
 * add their own listener on the channel and wait for it before looking at the window or the
 * counters. Ending by signal and the environment checks need a child process instead. For the
 * latter the program starts itself with --bus-environment, which makes main print the bus
 * variables and leave without running any test.
 */
#include <QCopChannel.h>
#include <ZApplication.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <limits>
#include <unistd.h>

// The application object under test counts its slots; with passOn it also
// runs the platform's own version (which ends the event loop).
class CountingApp : public ZApplication
{
    Q_OBJECT

public:
    using ZApplication::ZApplication;
    int quickQuits = 0;
    int shutdowns = 0;
    // Off by default, so a quit message is only counted; passed on, it would end whatever event
    // loop a QTRY macro or exec() is running.
    bool passOn = false;

public slots:
    void slotQuickQuit() override
    {
        ++quickQuits;
        if (passOn)
            ZApplication::slotQuickQuit();
    }
    void slotShutdown() override
    {
        ++shutdowns;
        if (passOn)
            ZApplication::slotShutdown();
    }
};

namespace {

CountingApp* app()
{
    // The cast holds because main makes a CountingApp before the tests run; the --bus-environment
    // branch builds a plain ZApplication and must not come here.
    return static_cast<CountingApp*>(QCoreApplication::instance());
}

QByteArray ownChannel()
{
    return ZApplication::applicationChannel(QCoreApplication::applicationPid());
}

QByteArray zeroData()
{
    // A payload of four bytes rather than an empty one, so that messages() can also check that the
    // data arrives unchanged.
    return QByteArray(4, '\0');
}

} // namespace

class tst_ZApplication : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void registersItsChannels();
    void messages_data();
    void messages();
    void raiseRestoresMinimised();
    void defaultSlotsEndTheEventLoop_data();
    void defaultSlotsEndTheEventLoop();
    void signalEndsTheEventLoop_data();
    void signalEndsTheEventLoop();
    void straySignalCostsNothing_data();
    void straySignalCostsNothing();
    void environmentLeftAsItWas_data();
    void environmentLeftAsItWas();
};

// QtTest calls this before every data row. The main widget is cleared because the tests hand over
// windows that live on their own stack and are gone by now.
void tst_ZApplication::init()
{
    app()->quickQuits = 0;
    app()->shutdowns = 0;
    app()->passOn = false;
    app()->setMainWidget(nullptr);
}

void tst_ZApplication::registersItsChannels()
{
    QVERIFY(QCopChannel::isRegistered(ownChannel()));
    QVERIFY(QCopChannel::isRegistered("EZX/System"));
    QCOMPARE(ZApplication::applicationChannel(57), QByteArray("EZX/Application/57"));
    // The number goes into the name as plain decimal, with no padding, clamping or check of its
    // range: -1 gives "EZX/Application/-1".
    for (const qint64 pid : {qint64(0), qint64(-1), qint64(1000000), std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min()})
        QCOMPARE(ZApplication::applicationChannel(pid), "EZX/Application/" + QByteArray::number(pid));
}

void tst_ZApplication::messages_data()
{
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<QByteArray>("msg");
    QTest::addColumn<bool>("hasMainWidget");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("shownAfter");
    QTest::addColumn<int>("quickQuits");
    QTest::addColumn<int>("shutdowns");

    const QByteArray own = ownChannel();
    QTest::newRow("raise() shows") << own << QByteArray("raise()") << true << false << true << 0 << 0;
    QTest::newRow("clickAppIcon() shows") << own << QByteArray("clickAppIcon()") << true << false << true << 0 << 0;
    QTest::newRow("raise() when shown") << own << QByteArray("raise()") << true << true << true << 0 << 0;
    QTest::newRow("hide() hides") << own << QByteArray("hide()") << true << true << false << 0 << 0;
    // The name the application answers to is spelt "quichQuit()". The row with the usual spelling
    // expects a count of 0, so correcting the spelling here breaks the test.
    QTest::newRow("quichQuit()") << own << QByteArray("quichQuit()") << true << true << true << 1 << 0;
    QTest::newRow("unknown ignored") << own << QByteArray("bogus()") << true << false << false << 0 << 0;
    QTest::newRow("raise without ()") << own << QByteArray("raise") << true << false << false << 0 << 0;
    QTest::newRow("quickQuit() spelt right") << own << QByteArray("quickQuit()") << true << true << true << 0 << 0;
    QTest::newRow("shutdown() on own channel") << own << QByteArray("shutdown()") << true << true << true << 0 << 0;
    QTest::newRow("raise() no main widget") << own << QByteArray("raise()") << false << false << false << 0 << 0;
    QTest::newRow("hide() no main widget") << own << QByteArray("hide()") << false << false << false << 0 << 0;
    // Each channel has its own set of messages: shutdown() counts on the system channel but not on
    // the application's own, and raise() the other way round.
    QTest::newRow("system shutdown()") << QByteArray("EZX/System") << QByteArray("shutdown()") << true << true << true << 0 << 1;
    QTest::newRow("system raise() ignored") << QByteArray("EZX/System") << QByteArray("raise()") << true << false << false << 0 << 0;
}

void tst_ZApplication::messages()
{
    QFETCH(QByteArray, channel);
    QFETCH(QByteArray, msg);
    QFETCH(bool, hasMainWidget);
    QFETCH(bool, shownBefore);
    QFETCH(bool, shownAfter);
    QFETCH(int, quickQuits);
    QFETCH(int, shutdowns);

    QWidget window;
    window.resize(240, 320);
    if (hasMainWidget)
        app()->setMainWidget(&window);
    // Without a main widget the window is still made and shown as the row says, which proves that
    // the message leaves an unrelated window alone.
    window.setVisible(shownBefore);

    // Listens on the same channel after the application object: once it has
    // the message, the application object has acted on it.
    QCopChannel spy(channel);
    QSignalSpy received(&spy, &QCopChannel::received);
    QCopChannel::send(channel, msg, zeroData());
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), msg);
    QCOMPARE(received.at(0).at(1).toByteArray(), zeroData());

    QCOMPARE(window.isVisible(), shownAfter);
    // Activation comes back from the window system some time after the show, so it is waited for,
    // while visibility is compared at once.
    if (shownAfter && !shownBefore)
        QTRY_VERIFY(window.isActiveWindow());
    QCOMPARE(app()->quickQuits, quickQuits);
    QCOMPARE(app()->shutdowns, shutdowns);
}

void tst_ZApplication::raiseRestoresMinimised()
{
    QWidget window;
    window.resize(240, 320);
    app()->setMainWidget(&window);
    window.showMinimized();
    // The minimised state must have taken hold before raise() is sent, or the later check that it
    // is gone would prove nothing.
    QTRY_VERIFY(window.isMinimized());
    QCopChannel spy(ownChannel());
    QSignalSpy received(&spy, &QCopChannel::received);
    QCopChannel::send(ownChannel(), "raise()", zeroData());
    QTRY_COMPARE(received.count(), 1);
    QVERIFY(!window.isMinimized());
    QTRY_VERIFY(window.isActiveWindow());
}

void tst_ZApplication::defaultSlotsEndTheEventLoop_data()
{
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<QByteArray>("msg");

    QTest::newRow("quichQuit()") << ownChannel() << QByteArray("quichQuit()");
    QTest::newRow("shutdown()") << QByteArray("EZX/System") << QByteArray("shutdown()");
}

void tst_ZApplication::defaultSlotsEndTheEventLoop()
{
    QFETCH(QByteArray, channel);
    QFETCH(QByteArray, msg);

    app()->passOn = true;
    // The zero timer fires only once exec() is running; a quit asked for before that would be
    // lost. Capturing the row's values by reference is fine, as exec() blocks this function.
    QTimer::singleShot(0, app(), [&] { QCopChannel::send(channel, msg, zeroData()); });
    // Should the loop not end, this ends it with a status the test rejects.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, app(), [] { QCoreApplication::exit(99); });
    watchdog.start(20000);

    QCOMPARE(app()->exec(), 0);
    // The sum serves both rows: 1 + 0 for quichQuit() and 0 + 1 for shutdown(). It also shows that
    // the loop was ended by the slot.
    QCOMPARE(app()->quickQuits + app()->shutdowns, 1);
}

// QtTest catches SIGTERM and SIGINT in its own process, so the signals go to
// a child built on ZApplication: the sample application, which logs its
// ending step after exec() has returned.
void tst_ZApplication::signalEndsTheEventLoop_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_ZApplication::signalEndsTheEventLoop()
{
    QFETCH(int, signal);

    QProcess child;
    child.start(QStringLiteral(VELKOR_BINARY_DIR "/sim/velkor-sample-app"));
    QVERIFY(child.waitForStarted());
    QByteArray out;
    // Each read empties the pipe, so the pieces are added up until the child reports itself ready.
    // A signal sent during its start could meet the default action and kill it.
    QTRY_VERIFY((out += child.readAllStandardOutput()).contains("ready "));
    QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
    QVERIFY(child.waitForFinished(20000));
    out += child.readAllStandardOutput();
    // A process killed by the signal itself would be reported as CrashExit, so this tells a
    // handled signal from a fatal one.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(out.endsWith("exit 0\n"), out.constData());
}

void tst_ZApplication::straySignalCostsNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGUSR1") << int(SIGUSR1);
    QTest::newRow("SIGUSR2") << int(SIGUSR2);
    QTest::newRow("SIGALRM") << int(SIGALRM);
    QTest::newRow("SIGVTALRM") << int(SIGVTALRM);
    QTest::newRow("SIGPROF") << int(SIGPROF);
    QTest::newRow("SIGPOLL") << int(SIGPOLL);
}

// Each ends a process by default: here it arrives and nothing happens, and a
// program started afterwards still has the default (caught, not ignored).
void tst_ZApplication::straySignalCostsNothing()
{
    QFETCH(int, signal);

    // raise() returns only after the signal has been handled, so with the default action the test
    // program would end on this line.
    QCOMPARE(::raise(signal), 0);
    QCoreApplication::processEvents();
    QVERIFY(QCopChannel::isRegistered(ownChannel()));

    // Starting a program resets caught signals to their default but keeps ignored ones ignored, so
    // the child's own SigIgn mask shows which of the two this process uses.
    QProcess child;
    child.start(QStringLiteral("cat"), {QStringLiteral("/proc/self/status")});
    QVERIFY(child.waitForFinished());
    const QByteArray status = child.readAllStandardOutput();
    const qsizetype at = status.indexOf("\nSigIgn:");
    QVERIFY2(at >= 0, status.constData());
    bool hex = false;
    // The 8 skips the newline and "SigIgn:", leaving the mask in hexadecimal up to the end of the
    // line.
    const quint64 ignored = status.mid(at + 8).split('\n').constFirst().trimmed().toULongLong(&hex, 16);
    QVERIFY(hex);
    // Signal n is bit n - 1 of the mask: SIGALRM, 14 on Linux, is bit 13, or 0x2000.
    QVERIFY2(!(ignored & (quint64(1) << (signal - 1))), status.constData());
}

namespace {

const char* const busVariables[] = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"};

// The bus variables as this process sees them, "NAME=value" or "NAME unset".
QByteArray busEnvironment()
{
    QByteArray seen;
    // The inner parentheses make '=' and the value a QByteArray first; name + '=' alone would be
    // pointer arithmetic. A variable set to nothing prints as "NAME=", not as unset.
    for (const char* name : busVariables)
        seen += qEnvironmentVariableIsSet(name) ? name + ('=' + qgetenv(name)) + '\n' : name + QByteArray(" unset\n");
    return seen;
}

} // namespace

void tst_ZApplication::environmentLeftAsItWas_data()
{
    QTest::addColumn<QStringList>("set"); // NAME=value; a name not given is unset

    QTest::newRow("both set") << QStringList{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
                                             "AT_SPI_BUS_ADDRESS=unix:path=/nonexistent/a11y"};
    QTest::newRow("neither set") << QStringList{};
    QTest::newRow("only the accessibility bus") << QStringList{"AT_SPI_BUS_ADDRESS=unix:path=/nonexistent/a11y"};
}

// The application object keeps Qt's accessibility bridge off by what it
// puts in the environment for a moment: afterwards the bus variables are as
// they were, for the programs it starts.
void tst_ZApplication::environmentLeftAsItWas()
{
    QFETCH(QStringList, set);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a bus address from the environment the tests were started in can't
    // reach the child in a row that leaves it unset.
    for (const char* name : busVariables)
        env.remove(QString::fromLatin1(name));
    QByteArray expected;
    for (const char* name : busVariables) {
        // Only the first '=' divides name from value, so
        // "AT_SPI_BUS_ADDRESS=unix:path=/nonexistent/a11y" keeps the one after "path".
        const QString prefix = QString::fromLatin1(name) + QLatin1Char('=');
        QString value;
        bool given = false;
        for (const QString& entry : set) {
            if (entry.startsWith(prefix)) {
                value = entry.mid(prefix.size());
                given = true;
            }
        }
        if (given)
            env.insert(QString::fromLatin1(name), value);
        // Must match the format and order of busEnvironment(), since the child's whole output is
        // compared with it.
        expected += given ? name + ('=' + value.toLocal8Bit()) + '\n' : name + QByteArray(" unset\n");
    }
    // A session bus can also be found by a socket in this directory; one that doesn't exist keeps
    // the child away from the bus of the user running the tests.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/nonexistent"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bus-environment")});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), expected);
}

int main(int argc, char** argv)
{
    // Decided before any application object is made, since a process can have only one, and before
    // QtTest sees an option it doesn't know.
    if (argc > 1 && qstrcmp(argv[1], "--bus-environment") == 0) {
        ZApplication application(argc, argv);
        // Read while the application object is alive, after its constructor is done, which is the
        // state a program started by it would inherit.
        std::fputs(busEnvironment().constData(), stdout);
        return 0;
    }
    CountingApp application(argc, argv);
    tst_ZApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZApplication.moc"
