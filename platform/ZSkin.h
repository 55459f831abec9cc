#ifndef ZSKIN_H
#define ZSKIN_H

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// The phone's look, shared by every window and dialog of the toolkit: one
// palette, one font (DejaVu Sans, and Noto Sans CJK SC for Chinese, at fixed
// pixel sizes, so the layout does not depend on the desktop's DPI) and one
// style sheet. apply() gives a top-level widget all three.
class ZSkin
{
public:
    static QColor barColor();
    static QColor barTextColor();
    static QColor textColor();
    static QColor secondaryTextColor();
    static QColor highlightColor();
    static QColor highlightTextColor();
    static QColor baseColor();

    static QFont font(int pixelSize = 13, bool bold = false);
    static QString styleSheet();
    static void apply(QWidget* topLevel);
};

#endif
