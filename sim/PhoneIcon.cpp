/*
 * Paints the icon in layers on a transparent image: the shaded tile, its darker outline, then the
 * white label centred on top.
 */
#include "PhoneIcon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

QImage PhoneIcon::draw(const QColor& colour, const QString& label)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    // The margin of 2 pixels leaves room for the outline, half of whose 1.5 pixels falls outside
    // the tile's edge.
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
    p.drawText(QRectF(2, 2, 44, 44), Qt::AlignCenter, label);
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}
