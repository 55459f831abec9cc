// velkor-phone: the simulated phone in one window.
//
//   velkor-phone [--root DIR]
//
// A drawn handset whose screen is a nested X display (Xephyr, 240x400) under
// a phone window manager (matchbox); start the phone's programs on that
// display. Its keys write the keypad's kernel lines into DIR/proc/kmsg
// (default: $EZX_ROOT) and give the phone's screen the matching keys. See
// PhoneWindow.h for the keys and the lines it prints. Ends, with the nested
// display, on SIGTERM or SIGINT too.

#include "LanguageChoice.h"
#include "PhoneWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 0;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Only the screen is a native window (the nested server draws into it);
    // the keys stay Qt's own.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    LanguageChoice::install(&app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The simulated phone."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("root"), QStringLiteral("Phone root (default: $EZX_ROOT)."), QStringLiteral("dir")});
    parser.process(app);
    const QString root = parser.isSet(QStringLiteral("root")) ? parser.value(QStringLiteral("root"))
                                                              : qEnvironmentVariable("EZX_ROOT");
    if (root.isEmpty()) {
        std::fputs("velkor-phone: no phone root: pass --root DIR or set EZX_ROOT\n", stderr);
        return 2;
    }

    // A signal only ends the event loop, so that the destructors end the
    // nested display and its window manager.
    if (::pipe2(signalPipe, O_CLOEXEC) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }

    PhoneWindow phone(root);
    phone.show();
    return app.exec();
}
