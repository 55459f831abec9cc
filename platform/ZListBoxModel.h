#ifndef ZLISTBOXMODEL_H
#define ZLISTBOXMODEL_H

#include <QAbstractListModel>
#include <QList>

class ZListItem;

// The entries of one ZListBox, which it owns. Entries appended are counted
// (count(), at()) at once but reach the views only at catchUp(), all in one
// insertion: a list filled entry by entry as its lines arrive costs the view
// one update, not one an entry.
class ZListBoxModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ZListBoxModel(QObject* parent = nullptr);
    ~ZListBoxModel() override;

    int count() const { return int(entries.size()); }
    ZListItem* at(int row) const { return entries.value(row); }
    // -1 when the entry is not here.
    int rowOf(const ZListItem* entry) const;

    // The model takes ownership; the views see the entry from catchUp() on.
    void append(ZListItem* entry);
    // Catches up first; row is within 0..count().
    void insert(int row, ZListItem* entry);
    bool behind() const { return shown < entries.size(); }
    void catchUp();
    // Deletes every entry, those not yet shown too.
    void clear();
    // The entry's lines or icon changed; a row not yet shown needs no word.
    void entryChanged(const ZListItem* entry);
    // The entry is being deleted by someone else: it leaves the list.
    void forget(const ZListItem* entry);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ZListItem*> entries;
    // How many of the entries the views have been told of: the first ones.
    qsizetype shown = 0;
};

#endif
