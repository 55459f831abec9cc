#ifndef ZOPTIONSMENU_H
#define ZOPTIONSMENU_H

#include "KeyPressGuard.h"

#include <QMenu>
#include <QRect>

class QPixmap;

// A main widget's options menu, opened by a soft key (ZSoftKey::setOptMenu).
//
// Items keep their insertion order; choosing one invokes its slot, a SLOT()
// signature string, after the menu has closed. showMenu() opens the menu at
// the bottom left of the rectangle given at construction (screen coordinates,
// see ZGlobal) and returns at once, its first item current every time. Up/Down
// move, Return or the left soft key (F1, or a tap on it) chooses, Escape or
// the right soft key (F2, or a tap on it) closes; a tap on an item chooses
// it. Only a press dragged over the items moves the current one: a pointer
// resting or passing over the menu does not. Like a dialog, the menu takes
// only what the user did after it opened (KeyPressGuard, armed at each
// opening): no tap for the double-click interval, no key of a burst that
// began before.
class ZOptionsMenu : public QMenu
{
    Q_OBJECT

public:
    ZOptionsMenu(const QRect& rect, QWidget* parent, const char* name = nullptr,
                 Qt::WindowFlags flags = {}, int skinClass = 0);
    ~ZOptionsMenu() override;

    // Returns the item's id: the id given, or its position when id is -1.
    // index -1 appends. The pixmap may be null.
    int insertItem(const QString& text, const QPixmap* pixmap, const QObject* receiver,
                   const char* member, bool enabled = true, bool checkable = false,
                   bool checked = false, int id = -1, int index = -1);

    void showMenu();

    // Desktop stand-in only (tests): the items' texts in order.
    QStringList itemTexts() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QRect area;
    KeyPressGuard keyGuard;
};

#endif
