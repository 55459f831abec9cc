// velkor-keypad: the simulated phone's keypad.
//
//   velkor-keypad [--root DIR]                 a window with keys
//   velkor-keypad [--root DIR] [--wait MS] chord|CODE...   write the lines and exit
//
// DIR is the phone root (default $EZX_ROOT); the lines go to DIR/proc/kmsg.
// "chord" is 801c followed by 800b. Exit status 1 when the log could not be
// written (for instance when nobody has opened it within MS milliseconds,
// default 3000), with the reason on stderr.

#include "KeypadWindow.h"
#include "KmsgWriter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The simulated phone's keypad."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("root"), QStringLiteral("Phone root (default: $EZX_ROOT)."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("wait"), QStringLiteral("How long to wait for a reader (ms, default 3000)."), QStringLiteral("ms"), QStringLiteral("3000")});
    parser.addPositionalArgument(QStringLiteral("codes"), QStringLiteral("chord, or keypad codes such as 801c; none opens the window."), QStringLiteral("[chord|code...]"));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "velkor-keypad: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    const QString root = parser.isSet(QStringLiteral("root")) ? parser.value(QStringLiteral("root"))
                                                              : qEnvironmentVariable("EZX_ROOT");
    if (root.isEmpty()) {
        std::fputs("velkor-keypad: no phone root: pass --root DIR or set EZX_ROOT\n", stderr);
        return 2;
    }

    const QStringList codes = parser.positionalArguments();
    if (!codes.isEmpty()) {
        bool ok = false;
        const int waitMs = parser.value(QStringLiteral("wait")).toInt(&ok);
        if (!ok || waitMs < 0) {
            std::fputs("velkor-keypad: --wait takes a number of milliseconds\n", stderr);
            return 2;
        }
        KmsgWriter writer(root);
        if (!writer.write(KmsgWriter::expand(codes), waitMs)) {
            std::fprintf(stderr, "velkor-keypad: %s\n", qPrintable(writer.error()));
            return 1;
        }
        return 0;
    }

    QApplication app(argc, argv);
    KeypadWindow window(root);
    window.show();
    return app.exec();
}
