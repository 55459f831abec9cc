#ifndef ZLISTITEM_H
#define ZLISTITEM_H

#include <QListWidgetItem>
#include <QPixmap>
#include <QStringList>

class ZListBox;

// One entry of a ZListBox. Field 0 holds the entry's icon; each text appended
// to field 1 is a further line, drawn under the entry's own text (if any).
// The entry joins a list box only through ZListBox::insertItem(), which then
// owns it; the list box passed to the constructor is only a hint.
class ZListItem : public QListWidgetItem
{
public:
    explicit ZListItem(ZListBox* container = nullptr, const QString& text = QString());
    ~ZListItem() override;

    void setPixmap(int field, const QPixmap& pixmap);
    QPixmap getPixmap(int field) const;
    void appendSubItem(int field, const QString& text, bool highlighted = false);
    QStringList getSubItems(int field) const;

    static constexpr int IconField = 0;
    static constexpr int TextField = 1;

    // Desktop stand-in only: the item data role holding all text lines of the
    // entry, own text first, which the list box's drawing reads.
    static constexpr int LinesRole = Qt::UserRole + 1;

private:
    void updateLines();

    QString ownText;
    QStringList lines;
};

#endif
