// velkor-phone-icons: draws the simulated phone's application icons.
//
//   velkor-phone-icons FILE LABEL COLOUR [FILE LABEL COLOUR ...]
//
// Each FILE becomes a 48x48 PNG: a rounded tile in COLOUR (any name or #rrggbb
// that Qt knows) with LABEL, one or two letters, on it. Needs no display.

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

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
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
        QLinearGradient shade(0, 0, 0, 48);
        shade.setColorAt(0, colour.lighter(135));
        shade.setColorAt(1, colour.darker(125));
        p.fillPath(tile, shade);
        p.setPen(QPen(colour.darker(160), 1.5));
        p.drawPath(tile);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(20);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 2, 44, 44), Qt::AlignCenter, args.at(i + 1));
        p.end();
        QDir().mkpath(QFileInfo(file).path());
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "velkor-phone-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
