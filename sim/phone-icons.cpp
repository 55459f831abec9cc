// velkor-phone-icons: draws the simulated phone's application icons.
//
//   velkor-phone-icons FILE LABEL COLOUR [FILE LABEL COLOUR ...]
//
// Each FILE becomes a 48x48 PNG: a rounded tile in COLOUR (any name or #rrggbb
// that Qt knows) with LABEL, one or two letters, on it. Needs no display.

#include "PhoneIcon.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fputs("usage: velkor-phone-icons FILE LABEL COLOUR [FILE LABEL COLOUR ...]\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    for (int i = 1; i + 2 < args.size(); i += 3) {
        const QString file = args.at(i);
        const QColor colour(args.at(i + 2));
        if (!colour.isValid()) {
            std::fprintf(stderr, "velkor-phone-icons: not a colour: %s\n", qPrintable(args.at(i + 2)));
            return 2;
        }
        const QImage image = PhoneIcon::draw(colour, args.at(i + 1));
        QDir().mkpath(QFileInfo(file).path());
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "velkor-phone-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
