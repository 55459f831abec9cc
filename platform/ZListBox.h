#ifndef ZLISTBOX_H
#define ZLISTBOX_H

#include <QListView>

class ZListBoxModel;
class ZListItem;

// A list of ZListItem entries, drawn by the layout string given at
// construction: "%I<n>" puts each entry's icon (field 0) at n pixels on the
// left, "%M" draws its text lines (field 1) beside it, the first line
// stronger.
//
// The box owns its entries; indexes count from 0, -1 means none. The current
// entry is always the one drawn highlighted. selected(int) gives the position
// picked: by Return or Enter on the current entry (one scrolled out of view is
// first brought back into view, and not picked by that key), by a click (press
// and release on the same entry) on the entry that was already current, or by
// a double-click on one entry. A press beside the entries changes nothing.
// Up/Down move; Left, Right and the soft keys (F1/F2) are left to the window.
//
// Entries appended cost the view nothing until it is next asked about
// (count() and item() answer at once): any call about the view, an input or
// paint event, or at the latest the next pass of the event loop brings it in
// step with all of them at once.
class ZListBox : public QListView
{
    Q_OBJECT

public:
    ZListBox(const QString& layout, QWidget* parent = nullptr, Qt::WindowFlags flags = {},
             int skinClass = 0);
    ~ZListBox() override;

    // Accepted for compatibility: entries here never nest.
    void setAutoExpandInNestMode(bool expand);

    void clear();
    int count() const;
    int currentItem() const;
    void setCurrentItem(int index);
    ZListItem* item(int index) const;
    // index -1 appends; the box takes ownership.
    void insertItem(ZListItem* item, int index = -1, bool autoHighlighted = true);

    // An entry's lines changed: the box may no longer lay all out alike.
    void entryChanged(const ZListItem* entry);

    // Where the entry is drawn, in viewport coordinates; empty for one not
    // in this box.
    QRect visualItemRect(const ZListItem* entry) const;
    int sizeHintForRow(int row) const override;

    // Room to scroll below the last entry, in pixels (0: none, the
    // default), so that an entry near the top can be scrolled up to where a
    // dialog beside it leaves it in view (ZDialog::keepClear).
    void setRoomBelow(int pixels);

signals:
    void selected(int index);

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void doItemsLayout() override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

public:
    // Desktop stand-in only: how far in from either side of an entry its
    // text is drawn.
    static constexpr int textInset = 8;

private:
    int rowAt(const QMouseEvent* e) const;
    bool currentInView() const;
    int currentRow() const;
    // Tells the view of the entries appended since it last looked: one
    // comparison when there are none.
    void catchUp() const;
    // That, and once the box is shown, the current entry scrolled into view
    // if that is still due.
    void inStep() const;
    // inStep() at the next pass of the event loop, unless it is due already.
    void passSoon() const;
    void sameLineCounts(const ZListItem* entry);

    ZListBoxModel* entries;
    // The view has rows it has not laid out yet: it lays out all of them at
    // the first question about where a row is.
    mutable bool layoutStale = false;
    mutable bool scrollDue = false;
    mutable bool passQueued = false;

    int roomBelow = 0;
    Qt::ScrollBarPolicy policyBeforeRoom = Qt::ScrollBarAsNeeded;
    int pressedRow = -1;
    bool pickOnRelease = false;
    bool picked = false;
};

#endif
