/*
 * Stacks full-width bands from the top of the screen down, each starting where the heights above
 * it end, so changing one height shifts all bands below.
 */
#include "ZGlobal.h"

#include <QWidget>

namespace {

const int screenWidth = 240;
const int titleHeight = 26;
const int infoHeight = 22;
const int contentHeight = 320;
const int softKeyHeight = 32;

} // namespace

QRect ZGlobal::getScreenR()
{
    // 26 + 22 + 320 + 32 gives a height of 400.
    return QRect(0, 0, screenWidth, titleHeight + infoHeight + contentHeight + softKeyHeight);
}

QRect ZGlobal::getTitleR()
{
    return QRect(0, 0, screenWidth, titleHeight);
}

QRect ZGlobal::getAppInfoR()
{
    return QRect(0, titleHeight, screenWidth, infoHeight);
}

QRect ZGlobal::getSubContentR()
{
    return QRect(0, titleHeight + infoHeight, screenWidth, contentHeight);
}

QRect ZGlobal::getSoftKeyR()
{
    return QRect(0, titleHeight + infoHeight + contentHeight, screenWidth, softKeyHeight);
}

QRect ZGlobal::mapFromGlobalR(const QWidget* widget, const QRect& rect)
{
    if (!widget)
        return rect;
    // Subtracts the widget's offset in its window: for a widget at (0, 48), the content area
    // starts at (0, 0).
    return rect.translated(-widget->mapTo(widget->window(), QPoint(0, 0)));
}
