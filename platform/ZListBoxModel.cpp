/*
 * Feeds list views from the entries it owns, of which the first "shown" are known to the views and
 * the rest wait. Rows, indexes and data answer for the first part only; append() merely lengthens
 * the second, and catchUp() moves the boundary to the end with one insertion notice.
 */
#include "ZListBoxModel.h"

#include "ZListItem.h"

ZListBoxModel::ZListBoxModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

ZListBoxModel::~ZListBoxModel()
{
    for (ZListItem* entry : std::as_const(entries)) {
        // Without an owner the entry's destructor skips forget(), which would otherwise remove it
        // from the list being looped over.
        entry->owner = nullptr;
        delete entry;
    }
}

int ZListBoxModel::rowOf(const ZListItem* entry) const
{
    if (!entry || entry->owner != this)
        return -1;
    return int(entries.indexOf(entry));
}

void ZListBoxModel::append(ZListItem* entry)
{
    entry->owner = this;
    entries.append(entry);
}

void ZListBoxModel::insert(int row, ZListItem* entry)
{
    // Waiting entries are announced first, so that ++shown below counts just the new row.
    catchUp();
    row = qBound(0, row, count());
    beginInsertRows(QModelIndex(), row, row);
    entry->owner = this;
    entries.insert(row, entry);
    ++shown;
    endInsertRows();
}

void ZListBoxModel::catchUp()
{
    if (shown >= entries.size())
        return;
    // With 3 shown and 5 held, rows 3 to 4 are announced.
    beginInsertRows(QModelIndex(), int(shown), int(entries.size() - 1));
    shown = entries.size();
    endInsertRows();
}

void ZListBoxModel::clear()
{
    if (entries.isEmpty())
        return;
    // Views that were told of no rows need no reset.
    const bool told = shown > 0;
    if (told)
        beginResetModel();
    for (ZListItem* entry : std::as_const(entries)) {
        entry->owner = nullptr;
        delete entry;
    }
    entries.clear();
    shown = 0;
    if (told)
        endResetModel();
}

void ZListBoxModel::entryChanged(const ZListItem* entry)
{
    const int row = rowOf(entry);
    if (row < 0 || row >= shown)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void ZListBoxModel::forget(const ZListItem* entry)
{
    const int row = rowOf(entry);
    if (row < 0)
        return;
    // A waiting entry goes without notice, and shown still counts the same first rows.
    if (row >= shown) {
        entries.removeAt(row);
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    entries.removeAt(row);
    --shown;
    endRemoveRows();
}

int ZListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown);
}

// Asked for every row whenever the view lays the list out: kept to the checks
// a list needs.
QModelIndex ZListBoxModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || row >= shown || column != 0 || parent.isValid())
        return QModelIndex();
    return createIndex(row, 0);
}

QVariant ZListBoxModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown)
        return QVariant();
    return entries.at(index.row())->data(role);
}
