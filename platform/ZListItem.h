#ifndef ZLISTITEM_H
#define ZLISTITEM_H

#include <QPixmap>
#include <QStringList>
#include <QVariant>

#include <optional>

class ZListBox;
class ZListBoxModel;

// One entry of a ZListBox. Field 0 holds the entry's icon; each text appended
// to field 1 is a further line, drawn under the entry's own text (if any).
// The entry joins a list box only through ZListBox::insertItem(), which then
// owns it; the list box passed to the constructor is only a hint. Deleting an
// entry takes it out of its box.
class ZListItem
{
public:
    explicit ZListItem(ZListBox* container = nullptr, const QString& text = QString());
    virtual ~ZListItem();

    ZListItem(const ZListItem&) = delete;
    ZListItem& operator=(const ZListItem&) = delete;

    void setPixmap(int field, const QPixmap& pixmap);
    QPixmap getPixmap(int field) const;
    void appendSubItem(int field, const QString& text, bool highlighted = false);
    QStringList getSubItems(int field) const;
    // How many text lines the entry draws, its own text included.
    int lineCount() const { return int(lines.size()) + (ownText.isEmpty() ? 0 : 1); }

    static constexpr int IconField = 0;
    static constexpr int TextField = 1;

    // Desktop stand-in only: the item data role holding all text lines of the
    // entry, own text first, which the list box's drawing reads.
    static constexpr int LinesRole = Qt::UserRole + 1;

    // The lines roles (LinesRole, and Qt::DisplayRole: all lines in one
    // text) are made when asked for: a list box shows a few of its entries.
    QVariant data(int role) const;

private:
    friend class ZListBox;
    friend class ZListBoxModel;

    void changed();
    QStringList allLines() const;

    QString ownText;
    QStringList lines;
    // Made only when set: an empty pixmap costs more to make than the rest
    // of an entry.
    std::optional<QPixmap> icon;
    // The list the entry is in, if any.
    ZListBoxModel* owner = nullptr;
};

#endif
