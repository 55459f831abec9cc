#include "ZListItem.h"

#include "ZListBox.h"

namespace {

// Changes with every new line, so that a list box showing the entry draws it
// again.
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
    if (field == IconField)
        setData(Qt::DecorationRole, pixmap);
}

QPixmap ZListItem::getPixmap(int field) const
{
    return field == IconField ? data(Qt::DecorationRole).value<QPixmap>() : QPixmap();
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
    if (role == LinesRole)
        return allLines();
    // Plain text of the whole entry, for accessibility and keyboard search.
    if (role == Qt::DisplayRole)
        return allLines().join(QLatin1Char('\n'));
    return QListWidgetItem::data(role);
}

void ZListItem::updateLines()
{
    // Not yet in a list box, nobody draws it.
    auto* box = qobject_cast<ZListBox*>(listWidget());
    if (!box)
        return;
    setData(revisionRole, ++revision);
    box->entryChanged(this);
}
