#ifndef ZSOFTKEY_H
#define ZSOFTKEY_H

#include <QPointer>
#include <QWidget>

class QPushButton;
class ZOptionsMenu;

// The soft key bar at the bottom of a main widget or dialog: key 0 is the left
// half of the bar, key 1 the right half. A key either opens its options menu
// (setOptMenu) or invokes the slot given to setClickedSlot, a SLOT() signature
// string; a key with neither does nothing, and a key without text is not shown.
// While a key's menu is open the bar reads "Select" and "Back", what the keys
// do there, and its own texts come back when the menu closes.
// click() does what pressing the key does; the keys never take the keyboard
// focus. Install the bar with ZMainWidget::setSoftKey().
class ZSoftKey : public QWidget
{
    Q_OBJECT

public:
    enum Key { LEFT = 0, RIGHT = 1 };

    ZSoftKey(const char* name, QWidget* parent, QObject* owner = nullptr);
    ~ZSoftKey() override;

    void setText(int index, const QString& text, int priority = 0);
    QString text(int index) const;
    void setOptMenu(int index, ZOptionsMenu* menu);
    ZOptionsMenu* getOptMenu(int index) const;
    void setClickedSlot(int index, const QObject* receiver, const char* slot);

    void click(int index);

private:
    QPushButton* key(int index) const;
    void keyClicked(int index);

    QPushButton* keys[2];
    QPointer<ZOptionsMenu> menus[2];
    QString textsBeforeMenu[2];
    QMetaObject::Connection clickConnections[2];
};

#endif
