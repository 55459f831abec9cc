#include "ZListItem.h"

#include "ZListBox.h"
#include "ZListBoxModel.h"

ZListItem::ZListItem(ZListBox*, const QString& text)
    : ownText(text)
{
}

ZListItem::~ZListItem()
{
    if (owner)
        owner->forget(this);
}

void ZListItem::setPixmap(int field, const QPixmap& pixmap)
{
    if (field != IconField)
        return;
    // Kept as it is, and wrapped only when drawn: every entry has an icon.
    icon = pixmap;
    changed();
}

QPixmap ZListItem::getPixmap(int field) const
{
    return field == IconField && icon ? *icon : QPixmap();
}

void ZListItem::appendSubItem(int field, const QString& text, bool)
{
    if (field != TextField)
        return;
    // An entry mostly has a name and one more line: one allocation for both.
    if (lines.isEmpty())
        lines.reserve(2);
    lines.append(text);
    changed();
}

QStringList ZListItem::getSubItems(int field) const
{
    return field == TextField ? lines : QStringList();
}

QStringList ZListItem::allLines() const
{
    if (ownText.isEmpty())
        return lines;
    return QStringList(ownText) + lines;
}

QVariant ZListItem::data(int role) const
{
    if (role == Qt::DecorationRole && icon)
        return *icon;
    if (role == LinesRole)
        return allLines();
    // Plain text of the whole entry, for accessibility and keyboard search.
    if (role == Qt::DisplayRole)
        return allLines().join(QLatin1Char('\n'));
    return QVariant();
}

void ZListItem::changed()
{
    // Not yet in a list box, nobody draws it.
    if (owner)
        static_cast<ZListBox*>(owner->QObject::parent())->entryChanged(this);
}
