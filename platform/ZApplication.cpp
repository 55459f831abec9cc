#include "ZApplication.h"

#include "LanguageChoice.h"
#include "LineWriter.h"
#include "QCopChannel.h"
#include "QCopOwner.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Self-pipe: the handler only writes a byte; the event loop does the rest.
// The handler stays until the process exits: a second signal while the
// program's ending steps run only adds a byte nobody reads any more.
int signalPipe[2] = {-1, -1};

extern "C" void onTerminate(int)
{
    const int saved = errno;
    const char byte = 1;
    if (write(signalPipe[1], &byte, 1) < 0) {
        // Pipe full: a quit is already pending.
    }
    errno = saved;
}

// A write to a pipe whose reader has gone must cost that write, not the
// process; a timer, profiling or I/O signal nobody asked for, or a user
// signal, must cost nothing. A handler rather than SIG_IGN: the programs we
// start (ps, the shell) get the default again at exec.
extern "C" void onHarmless(int)
{
}

const int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};
const int harmlessSignals[] = {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL};

// Qt's own messages take the same road as our lines: a stderr nobody reads
// must not stop the GUI thread. Qt's X11 plugin says this when its display
// has gone, then ends the process with status 1: it cannot move to another
// display. The user gets one line that says what happens instead.
void writeMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("The X11 connection broke"))) {
        LineWriter::err(QCoreApplication::applicationName().toLocal8Bit()
                        + ": the X display has gone away; exiting with status 1 (start it again once a display is back)");
        return;
    }
    LineWriter::err(qFormatLogMessage(type, context, text).toLocal8Bit());
}

// Qt's X11 plugin brings an accessibility bridge that makes its calls to the
// session bus, and connects to whatever bus another program names for
// accessibility, on the GUI thread and without a bound worth the name (25 s a
// call, for ever while a peer only accepts): a silent program at the bus's
// address, or one owning the accessibility bus's name, froze the window and
// the channel. The phone has no accessibility bus. The bridge is made here,
// once, while the session bus it looks for is an address that fails at once
// and no accessibility bus is named: it stays off for the life of the
// process, and so does Qt's default session-bus connection, which it opens
// (Qt keeps that one, failed, for every later user). QCop's own connection
// is checked and bounded on its own. The environment is as it was afterwards,
// for the programs this one starts.
void keepAccessibilityOff()
{
    const char* const names[] = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"};
    std::optional<QByteArray> saved[2];
    for (int i = 0; i < 2; ++i) {
        if (qEnvironmentVariableIsSet(names[i]))
            saved[i] = qgetenv(names[i]);
    }
    qputenv(names[0], "velkor-none:");
    qunsetenv(names[1]);
    QAccessible::isActive();
    QDBusConnection::sessionBus();
    for (int i = 0; i < 2; ++i) {
        if (saved[i])
            qputenv(names[i], *saved[i]);
        else
            qunsetenv(names[i]);
    }
}

// Qt may speak while it sets the application up, before the constructor's
// body runs: its messages take our road from the first one on.
int& handlingMessages(int& argc)
{
    qInstallMessageHandler(writeMessage);
    return argc;
}

} // namespace

QByteArray ZApplication::applicationChannel(qint64 pid)
{
    char buffer[ApplicationChannelSize];
    return QByteArray(buffer, writeApplicationChannel(pid, buffer));
}

qsizetype ZApplication::writeApplicationChannel(qint64 pid, char (&buffer)[ApplicationChannelSize])
{
    // The process scan names a channel for every process: no allocation here.
    static constexpr char prefix[] = "EZX/Application/";
    static_assert(sizeof prefix - 1 + 20 <= ApplicationChannelSize, "room for any qint64");
    std::memcpy(buffer, prefix, sizeof prefix - 1);
    char* const digits = buffer + (sizeof prefix - 1);
    return std::to_chars(digits, buffer + ApplicationChannelSize, pid).ptr - buffer;
}

ZApplication::ZApplication(int& argc, char** argv, Type)
    : QApplication(handlingMessages(argc), argv)
{
    keepAccessibilityOff();
    LanguageChoice::install(this);
    // Resident: closing a window, the last one too, never ends the program.
    setQuitOnLastWindowClosed(false);
    struct sigaction harmless = {};
    harmless.sa_handler = onHarmless;
    sigemptyset(&harmless.sa_mask);
    harmless.sa_flags = SA_RESTART;
    for (int signal : harmlessSignals)
        sigaction(signal, &harmless, nullptr);

    // Before the bus is first asked, which may take a moment: a SIGTERM
    // meanwhile ends the event loop as soon as it runs.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        signalPipe[0] = signalPipe[1] = -1;
    if (signalPipe[0] >= 0) {
        // What an earlier application object's ending left in the pipe was
        // meant for that one.
        char stale[16];
        while (read(signalPipe[0], stale, sizeof stale) > 0) {
        }
        signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(signalNotifier, &QSocketNotifier::activated, this, &ZApplication::signalArrived);
        struct sigaction action = {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : endingSignals)
            sigaction(signal, &action, nullptr);
    }

    appChannel = new QCopChannel(applicationChannel(QCoreApplication::applicationPid()), this);
    connect(appChannel, &QCopChannel::received, this, &ZApplication::applicationMessage);
    // Another process that took our channel first gets what is meant for us.
    const QCopOwner owner = QCopOwner::of(appChannel->channel());
    if (owner.isValid() && owner.processId() != QCoreApplication::applicationPid())
        LineWriter::err(appChannel->channel() + " is held by process "
                        + QByteArray::number(owner.processId())
                        + ": messages for this application go there");
    systemChannel = new QCopChannel("EZX/System", this);
    connect(systemChannel, &QCopChannel::received, this, &ZApplication::systemMessage);
}

ZApplication::~ZApplication()
{
    // Leave the bus while the application, and so the bus connection, still exists.
    delete appChannel;
    delete systemChannel;
}

void ZApplication::setMainWidget(QWidget* widget)
{
    main = widget;
}

QWidget* ZApplication::mainWidget() const
{
    return main;
}

void ZApplication::slotQuickQuit()
{
    quit();
}

void ZApplication::slotShutdown()
{
    quit();
}

void ZApplication::applicationMessage(const QByteArray& msg, const QByteArray&)
{
    if (msg == "raise()" || msg == "clickAppIcon()") {
        if (main) {
            // A minimised window is brought back, as the phone brings it to the front.
            if (main->isMinimized())
                main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
            main->show();
            main->raise();
            main->activateWindow();
        }
    } else if (msg == "hide()") {
        if (main)
            main->hide();
    } else if (msg == "quichQuit()") {
        slotQuickQuit();
    }
}

void ZApplication::systemMessage(const QByteArray& msg, const QByteArray&)
{
    if (msg == "shutdown()")
        slotShutdown();
}

void ZApplication::signalArrived()
{
    char buffer[16];
    while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    quit();
}
