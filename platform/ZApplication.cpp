#include "ZApplication.h"

#include "LineWriter.h"
#include "QCopChannel.h"
#include "QCopOwner.h"

#include <QDir>
#include <QLocale>
#include <QSet>
#include <QSocketNotifier>
#include <QTranslator>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Self-pipe: the handler only writes a byte; the event loop does the rest.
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

// The program's own translations: every catalogue compiled in under :/i18n/
// as <catalogue>_<language>[_<territory>].qm, in the language the user's
// locale names (QLocale::system(): LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
// A locale without a catalogue keeps the texts as written, in English.
void installTranslations(QCoreApplication* app)
{
    const QString folder = QStringLiteral(":/i18n");
    QSet<QString> catalogues;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.qm")}, QDir::Files))
        catalogues.insert(file.section(QLatin1Char('_'), 0, 0));
    for (const QString& catalogue : catalogues) {
        auto* translator = new QTranslator(app);
        if (translator->load(QLocale::system(), catalogue, QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}


// A write to a pipe whose reader has gone must cost that write, not the
// process. A handler rather than SIG_IGN: the programs we start (ps, the
// shell) get the default again at exec.
extern "C" void onBrokenPipe(int)
{
}

// Qt's own messages take the same road as our lines: a stderr nobody reads
// must not stop the GUI thread.
void writeMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    LineWriter::err(qFormatLogMessage(type, context, text).toLocal8Bit());
}

const int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

QByteArray ZApplication::applicationChannel(qint64 pid)
{
    // One allocation: the process scan names a channel for every process.
    char channel[48];
    const int length = std::snprintf(channel, sizeof channel, "EZX/Application/%lld", static_cast<long long>(pid));
    return QByteArray(channel, length);
}

ZApplication::ZApplication(int& argc, char** argv, Type)
    : QApplication(argc, argv)
{
    installTranslations(this);
    // Resident: closing a window, the last one too, never ends the program.
    setQuitOnLastWindowClosed(false);
    qInstallMessageHandler(writeMessage);
    struct sigaction brokenPipe = {};
    brokenPipe.sa_handler = onBrokenPipe;
    sigemptyset(&brokenPipe.sa_mask);
    brokenPipe.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &brokenPipe, nullptr);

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

    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        signalPipe[0] = signalPipe[1] = -1;
    if (signalPipe[0] >= 0) {
        signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(signalNotifier, &QSocketNotifier::activated, this, &ZApplication::signalArrived);
        struct sigaction action = {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : endingSignals)
            sigaction(signal, &action, nullptr);
    }
}

ZApplication::~ZApplication()
{
    if (signalNotifier) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        for (int signal : endingSignals)
            sigaction(signal, &action, nullptr);
    }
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
