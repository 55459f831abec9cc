// velkor-sample-app: a phone application that does nothing but show who it
// is and say what it was told.
//
// Start it under the phone path that a registry names, e.g.
//   exec -a /mmc/mmca1/.system/QTDownLoad/viewer/viewer velkor-sample-app -photo
// so that its "ps -A -f" line carries that command. The window title is
// $VELKOR_SAMPLE_TITLE, or else the last component of argv[0]. With
// VELKOR_SAMPLE_HIDDEN=1 the window starts hidden, as if sent to the
// background. The arguments are not interpreted: they are part of the
// command the registry names.
//
// stdout, one line each: "ready <pid> <channel>" once the application channel
// is registered; "received <message> <data in hex>" for every message on it;
// the window's state changes; "exit <status>" when the event loop ends.

#include "SampleLog.h"
#include "SampleWindow.h"

#include <QCopChannel.h>
#include <ZApplication.h>

#include <QFileInfo>
#include <QStringList>

int main(int argc, char** argv)
{
    QStringList command;
    for (int i = 0; i < argc; ++i)
        command << QString::fromLocal8Bit(argv[i]);

    ZApplication app(argc, argv);
    QString title = qEnvironmentVariable("VELKOR_SAMPLE_TITLE");
    if (title.isEmpty())
        title = QFileInfo(command.value(0)).fileName();

    SampleWindow window(title, command.join(QLatin1Char(' ')));
    app.setMainWidget(&window);

    const QByteArray channel = ZApplication::applicationChannel(QCoreApplication::applicationPid());
    QCopChannel listener(channel);
    QObject::connect(&listener, &QCopChannel::received,
                     [](const QByteArray& msg, const QByteArray& data) {
                         SampleLog::line("received " + msg + ' ' + data.toHex());
                     });

    SampleLog::line("ready " + QByteArray::number(QCoreApplication::applicationPid()) + ' ' + channel);
    if (qEnvironmentVariable("VELKOR_SAMPLE_HIDDEN") != QLatin1String("1"))
        window.show();
    const int status = app.exec();
    SampleLog::line("exit " + QByteArray::number(status));
    return status;
}
