// velkor-home: the simulated phone's main menu.
//
//   velkor-home [--sample-app PATH]
//
// Reads the registries under $EZX_ROOT and lists the installed applications;
// Return or a double click starts one (PATH plays it; default: the
// velkor-sample-app next to this program). Comes to the front on
// "ShowMainMenu()" on the QCop channel "EZX/AM". stdout: "home ready <pid>"
// once it listens, "ShowMainMenu" on each request, "started ..." per launch.

#include "HomeScreen.h"

#include <ZApplication.h>

#include <QCommandLineParser>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    ZApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("sample-app"), QStringLiteral("The program that plays the installed applications."),
                      QStringLiteral("path")});
    parser.process(app);
    const QString sampleApp = parser.isSet(QStringLiteral("sample-app"))
        ? parser.value(QStringLiteral("sample-app"))
        : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velkor-sample-app"));

    HomeScreen home(sampleApp);
    app.setMainWidget(&home);
    home.show();
    std::printf("home ready %lld\n", QCoreApplication::applicationPid());
    std::fflush(stdout);
    return app.exec();
}
