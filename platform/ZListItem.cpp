#include "ZListItem.h"

#include "ZListBox.h"

ZListItem::ZListItem(ZListBox*, const QString& text)
    : QListWidgetItem(nullptr, QListWidgetItem::UserType)
    , ownText(text)
{
    updateLines();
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

void ZListItem::updateLines()
{
    QStringList all;
    if (!ownText.isEmpty())
        all.append(ownText);
    all += lines;
    setData(LinesRole, all);
    // Plain text of the whole entry, for accessibility and keyboard search.
    setData(Qt::DisplayRole, all.join(QLatin1Char('\n')));
    if (auto* box = qobject_cast<ZListBox*>(listWidget()))
        box->entryChanged(this);
}
