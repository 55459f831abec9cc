#ifndef ZGLOBAL_H
#define ZGLOBAL_H

#include <QRect>

class QWidget;

// The phone screen's fixed geometry: 240 pixels wide, from top to bottom a
// title bar, the application info area, the 240x320 content area and the soft
// key bar. "Global" rectangles are screen coordinates, which on this phone are
// those of a main widget's own window (main widgets fill the screen).
class ZGlobal
{
public:
    static QRect getScreenR();
    static QRect getTitleR();
    static QRect getAppInfoR();
    static QRect getSubContentR();
    static QRect getSoftKeyR();

    // rect, given in screen coordinates, in the coordinates of widget.
    static QRect mapFromGlobalR(const QWidget* widget, const QRect& rect);
};

#endif
