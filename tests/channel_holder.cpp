// An application as far as its channel goes: holds its own application
// channel, says "ready" once it does, then "got <msg>" for every message,
// and ends when its stdin closes.
#include "QCopChannel.h"
#include "ZApplication.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCopChannel own(ZApplication::applicationChannel(QCoreApplication::applicationPid()));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    QObject::connect(&own, &QCopChannel::received, [](const QByteArray& msg) {
        std::printf("got %s\n", msg.constData());
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
