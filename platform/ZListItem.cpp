#include "ZListItem.h"

#include "ZListBox.h"

namespace {

// Changes with every new line or icon, so that a list box showing the entry
// draws it again.
const int revisionRole = ZListItem::LinesRole + 1;

} // namespace

ZListItem::ZListItem(ZListBox*, const QString& text)
    : QListWidgetItem(nullptr, QListWidgetItem::UserType)
    , ownText(text)
{
}

ZListItem::~ZListItem() = default;

void ZListItem::setPixmap(int field, const QPixmap& pixmap)
{
    if (field != IconField)
        return;
    // Kept as it is, and wrapped only when drawn: every entry has an icon.
    icon = pixmap;
    hasIcon = true;
    changed();
}

QPixmap ZListItem::getPixmap(int field) const
{
    return field == IconField ? icon : QPixmap();
}

void ZListItem::appendSubItem(int field, const QString& text, bool)
{
    if (field != TextField)
        return;
    lines.append(text);
    updateLines();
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
    if (role == Qt::DecorationRole && hasIcon)
        return icon;
    if (role == LinesRole)
        return allLines();
    // Plain text of the whole entry, for accessibility and keyboard search.
    if (role == Qt::DisplayRole)
        return allLines().join(QLatin1Char('\n'));
    return QListWidgetItem::data(role);
}

void ZListItem::updateLines()
{
    if (changed())
        static_cast<ZListBox*>(listWidget())->entryChanged(this);
}

bool ZListItem::changed()
{
    // Not yet in a list box, nobody draws it.
    if (!qobject_cast<ZListBox*>(listWidget()))
        return false;
    setData(revisionRole, ++revision);
    return true;
}
