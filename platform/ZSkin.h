#ifndef ZSKIN_H
#define ZSKIN_H

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// The phone's look, shared by every window and dialog of the toolkit: one set
// of colours, one font (DejaVu Sans at fixed pixel sizes, so the layout does
// not depend on the desktop's DPI, with fallbacks for the scripts and emoji it
// lacks) and one style sheet made from those colours. apply() gives a
// top-level widget all three.
//
// Desktop stand-in only: the phone's toolkit draws itself; a port has no
// counterpart of this class, and nothing outside platform/ uses it.
class ZSkin
{
public:
    static QColor textColor();
    static QColor secondaryTextColor();
    static QColor highlightColor();
    static QColor highlightTextColor();
    static QColor baseColor();
    static QColor separatorColor();

    static QFont font(int pixelSize = 13, bool bold = false);
    static QString styleSheet();
    static void apply(QWidget* topLevel);
};

#endif
