/*
 * Brings up a nested X server with a window manager on it, and feeds it key events through XTest.
 * start() launches Xephyr and learns its display number from a pipe; serverUp() then connects to
 * that display and launches matchbox, and waitForWindowManager() polls until it can emit ready().
 * The steps follow one another from the event loop, and each can emit failed() instead. Polling
 * and keys share one X connection, so keys are refused until serverUp() has opened it.
 */
#include "NestedDisplay.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

// Xlib's macros (None, Bool, Status, ...) clash with Qt's names: include last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

const int pollMs = 100;
const int pollLimit = 200; // 20 s for the window manager to come up

// Children go when we go, even when we are killed: a nested server left
// behind would hold its display number and the phone's programs.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Asks the process to end, and kills it if it has not done so within graceMs. Null and processes
// that are not running are accepted, so the destructor can call this however far start() got.
void endProcess(QProcess* p, int graceMs)
{
    if (!p || p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    if (!p->waitForFinished(graceMs)) {
        p->kill();
        p->waitForFinished(1000);
    }
}

} // namespace

NestedDisplay::NestedDisplay(QObject* parent)
    : QObject(parent)
{
}

NestedDisplay::~NestedDisplay()
{
    // Ending them now is no failure to report.
    if (server)
        server->disconnect(this);
    if (windowManager)
        windowManager->disconnect(this);
    // Closed while the server still runs: by default Xlib ends the whole process when it finds
    // that a connection's server has gone.
    if (connection)
        XCloseDisplay(connection);
    // The window manager is a client of the server, so it goes first. With both grace periods and
    // both waits after a kill, this can block for about 5 s (1 + 1 + 2 + 1).
    endProcess(windowManager, 1000);
    endProcess(server, 2000);
    if (displayPipe >= 0)
        ::close(displayPipe);
}

void NestedDisplay::start(quintptr host, const QSize& pixels)
{
    int fds[2];
    // Close-on-exec keeps both ends out of other child processes; a stray copy of the write end
    // would hide the server's end from the reader.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        emit failed(QStringLiteral("no pipe for the nested server"));
        return;
    }
    displayPipe = fds[0];
    const int writeEnd = fds[1];

    server = new QProcess(this);
    server->setProcessChannelMode(QProcess::MergedChannels);
    // The server names its display on fd 3 once it accepts clients: no
    // guessing of free display numbers, no polling for its socket.
    server->setChildProcessModifier([writeEnd] {
        // dup2() clears close-on-exec on the copy it makes, but does nothing when both numbers are
        // the same. A write end that already is 3 therefore needs its flag cleared by hand, or
        // exec would close it.
        if (writeEnd == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(writeEnd, 3);
        dieWithParent();
    });
    server->setProgram(QStringLiteral("Xephyr"));
    server->setArguments({QStringLiteral("-parent"), QString::number(host),
                          QStringLiteral("-screen"), QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height()),
                          QStringLiteral("-displayfd"), QStringLiteral("3"),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                          QStringLiteral("-no-host-grab"), QStringLiteral("-noreset")});
    // Its chatter (missing fonts, extension notes) is kept only for a failure report.
    connect(server, &QProcess::readyRead, this, [this] {
        serverOutput.append(server->readAll());
        // Drops the oldest bytes: at 5000 the first 904 go, since the reason for a failure tends
        // to come last.
        if (serverOutput.size() > 4096)
            serverOutput.remove(0, serverOutput.size() - 4096);
    });
    // This stays connected after ready(), so failed() can also come later, when a running server
    // ends.
    connect(server, &QProcess::finished, this, [this] {
        emit failed(QStringLiteral("the nested X server (Xephyr) ended: ") + QString::fromLocal8Bit(serverOutput.trimmed()));
    });
    // A program that cannot be started never emits finished(). Other errors are passed over here,
    // as a crash is followed by finished() and would be reported twice.
    connect(server, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            emit failed(QStringLiteral("cannot start Xephyr (scripts/deps run installs xserver-xephyr)"));
    });
    // The child has its own copy of the write end once start() returns. Ours must be closed then,
    // or the pipe would never report end of file if the server ended without naming a display.
    server->start();
    ::close(writeEnd);

    auto* notifier = new QSocketNotifier(displayPipe, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        char buf[32];
        const ssize_t n = ::read(displayPipe, buf, sizeof buf);
        if (n > 0)
            displayNumber.append(buf, int(n));
        // The number may arrive in pieces, and only the newline completes it: "10" followed by
        // "2\n" means display 102, not 10.
        if (n > 0 && !displayNumber.endsWith('\n'))
            return;
        // The notifier must stop watching before the descriptor is closed, as its number may be
        // reused. The -1 below keeps the destructor from closing it again.
        notifier->setEnabled(false);
        ::close(displayPipe);
        displayPipe = -1;
        const QByteArray digits = displayNumber.trimmed();
        notifier->deleteLater();
        if (n <= 0 || digits.isEmpty())
            return; // the server ended; finished() reports it
        serverUp(digits);
    });
}

void NestedDisplay::serverUp(const QByteArray& number)
{
    display = QLatin1Char(':') + QString::fromLatin1(number);
    connection = XOpenDisplay(display.toLocal8Bit().constData());
    int event, error, major, minor;
    if (!connection || !XTestQueryExtension(connection, &event, &error, &major, &minor)) {
        emit failed(QStringLiteral("cannot reach the nested display %1 with XTest").arg(display));
        return;
    }

    windowManager = new QProcess(this);
    windowManager->setChildProcessModifier(dieWithParent);
    windowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager->setStandardOutputFile(QProcess::nullDevice());
    windowManager->setProgram(QStringLiteral("matchbox-window-manager"));
    windowManager->setArguments({QStringLiteral("-display"), display, QStringLiteral("-use_titlebar"), QStringLiteral("no"),
                                 QStringLiteral("-use_cursor"), QStringLiteral("yes")});
    connect(windowManager, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            emit failed(QStringLiteral("cannot start matchbox-window-manager (scripts/deps run installs it)"));
    });
    windowManager->start();
    waitForWindowManager();
}

// A window manager announces itself on the root window (EWMH); until then a
// program started on the screen would be mapped unmanaged.
void NestedDisplay::waitForWindowManager()
{
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, rest = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &rest, &data);
    // A property that is not there also gives Success, but with no items, so the count has to be
    // checked too.
    const bool up = status == Success && items == 1;
    if (data)
        XFree(data);
    if (up) {
        emit ready(display);
        return;
    }
    // A window manager that has already ended will not announce itself, so there is no point in
    // using up the remaining polls.
    if (++polls >= pollLimit || windowManager->state() == QProcess::NotRunning) {
        emit failed(QStringLiteral("the phone's window manager did not come up on %1").arg(display));
        return;
    }
    // A timer rather than a loop with a sleep, so that the event loop keeps running between polls.
    QTimer::singleShot(pollMs, this, &NestedDisplay::waitForWindowManager);
}

// An unknown name becomes NoSymbol, which sendKeysym() refuses.
bool NestedDisplay::sendKey(const char* keysym)
{
    return sendKeysym(XStringToKeysym(keysym));
}

bool NestedDisplay::sendKeysym(unsigned long keysym)
{
    if (!connection || keysym == NoSymbol)
        return false;
    // XTest takes keycodes, not keysyms; 0 means that no key of the nested keyboard carries this
    // keysym.
    const KeyCode code = XKeysymToKeycode(connection, keysym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(connection, code, True, CurrentTime);
    XTestFakeKeyEvent(connection, code, False, CurrentTime);
    // Xlib buffers requests, so without a flush the key could sit here until some later call sends
    // it.
    XFlush(connection);
    return true;
}

// Each call with down set needs a later one without it, or the nested server goes on treating the
// key as held.
bool NestedDisplay::holdKey(const char* keysym, bool down)
{
    const KeySym sym = XStringToKeysym(keysym);
    if (!connection || sym == NoSymbol)
        return false;
    const KeyCode code = XKeysymToKeycode(connection, sym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(connection, code, down ? True : False, CurrentTime);
    XFlush(connection);
    return true;
}
