#ifndef PHONEICON_H
#define PHONEICON_H

#include <QColor>
#include <QImage>
#include <QString>

// The simulated phone's application icons: a 48x48 rounded tile in a colour,
// shaded top to bottom, with a label of one or two letters on it. Needs a
// QGuiApplication (any platform, offscreen too).
class PhoneIcon
{
public:
    static QImage draw(const QColor& colour, const QString& label);
};

#endif
