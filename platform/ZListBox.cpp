#include "ZListBox.h"

#include <QScrollBar>

#include "ZListBoxModel.h"
#include "ZListItem.h"
#include "ZSkin.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTextOption>

namespace {

// Draws one entry: icon on the left, the first text line in the normal font,
// further lines smaller and greyer.
class EntryDelegate : public QStyledItemDelegate
{
public:
    EntryDelegate(int iconSize, QObject* parent)
        : QStyledItemDelegate(parent)
        , iconSize(iconSize)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStringList lines = index.data(ZListItem::LinesRole).toStringList();
        const int height = qMax(iconSize, textHeight(lines.size())) + 2 * margin;
        // No width of its own: an entry is as wide as the view, scroll bar or not.
        return QSize(1, qMax(height, fonts.height[0] + 2 * pad));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        painter->save();
        // The current entry, not the selection: Return picks the current one,
        // so it is the one the user must see highlighted.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const bool current = view ? index == view->currentIndex()
                                  : bool(option.state & QStyle::State_Selected);
        const QRect r = option.rect;
        painter->fillRect(r, current ? ZSkin::highlightColor() : ZSkin::baseColor());
        painter->setPen(ZSkin::separatorColor());
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());

        int x = r.left() + pad;
        if (iconSize > 0) {
            const QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
            if (!icon.isNull()) {
                const QPixmap shown = icon.size() == QSize(iconSize, iconSize)
                    ? icon
                    : icon.scaled(iconSize, iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                painter->drawPixmap(x + (iconSize - shown.width()) / 2,
                                    r.top() + (r.height() - shown.height()) / 2, shown);
            }
            x += iconSize + pad;
        }

        const QStringList lines = index.data(ZListItem::LinesRole).toStringList();
        int y = r.top() + (r.height() - textHeight(lines.size())) / 2;
        const int width = r.right() - pad - x;
        for (int i = 0; i < lines.size(); ++i) {
            const int kind = i == 0 ? 0 : 1;
            const QFontMetrics& metrics = fonts.metrics[kind];
            painter->setFont(fonts.font[kind]);
            painter->setPen(current ? ZSkin::highlightTextColor()
                                    : i == 0 ? ZSkin::textColor() : ZSkin::secondaryTextColor());
            // Elided at the end in reading order: on the left for Arabic or
            // Hebrew, which then also reads from the right.
            const QString& line = lines.at(i);
            QTextOption layout(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
            layout.setTextDirection(line.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            layout.setWrapMode(QTextOption::NoWrap);
            painter->drawText(QRectF(x, y, width, metrics.height()),
                              metrics.elidedText(line, Qt::ElideRight, width), layout);
            y += metrics.height();
        }
        painter->restore();
    }

private:
    // The first line's font and the one of all further lines. The skin's
    // fonts never change, and looking a font up is what laying out a long
    // list would otherwise spend most of its time on: resolved once.
    struct LineFonts
    {
        QFont font[2] = {ZSkin::font(14, true), ZSkin::font(12)};
        QFontMetrics metrics[2] = {QFontMetrics(font[0]), QFontMetrics(font[1])};
        int height[2] = {metrics[0].height(), metrics[1].height()};
    };

    int textHeight(qsizetype lines) const
    {
        return lines <= 0 ? 0 : fonts.height[0] + int(lines - 1) * fonts.height[1];
    }

    static constexpr int margin = 4;
    static constexpr int pad = ZListBox::textInset;
    int iconSize;
    const LineFonts fonts;
};

int iconSizeOf(const QString& layout)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("%I(\\d+)")).match(layout);
    return match.hasMatch() ? qBound(0, match.captured(1).toInt(), 256) : 0;
}

} // namespace

ZListBox::ZListBox(const QString& layout, QWidget* parent, Qt::WindowFlags flags, int)
    : QListView(parent)
    , entries(new ZListBoxModel)
{
    // Given its parent only now: the event telling of a new child comes
    // through event(), which asks the model.
    entries->setParent(this);
    setWindowFlags(windowFlags() | flags);
    setModel(entries);
    setItemDelegate(new EntryDelegate(iconSizeOf(layout), this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
}

ZListBox::~ZListBox() = default;

void ZListBox::setAutoExpandInNestMode(bool) {}

void ZListBox::clear()
{
    scrollDue = false;
    if (entries->count() > 0)
        layoutStale = true;
    entries->clear();
    setUniformItemSizes(true);
}

int ZListBox::count() const
{
    return entries->count();
}

int ZListBox::currentRow() const
{
    return currentIndex().row();
}

int ZListBox::currentItem() const
{
    catchUp();
    return currentRow();
}

// After a refill the view has yet to lay its rows out, which it does over
// every row: the current entry is scrolled into view once it is laid out
// anyway (the next pass of the event loop, or its showing), not here.
void ZListBox::setCurrentItem(int index)
{
    catchUp();
    if (index < 0 || index >= count()) {
        scrollDue = false;
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::ClearAndSelect);
        return;
    }
    const QModelIndex entry = entries->index(index);
    selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
    if (layoutStale) {
        scrollDue = true;
        passSoon();
    } else {
        scrollDue = false;
        scrollTo(entry);
    }
}

ZListItem* ZListBox::item(int index) const
{
    return entries->at(index);
}

void ZListBox::insertItem(ZListItem* entry, int index, bool)
{
    if (!entry || entry->owner)
        return;
    if (index < 0 || index >= count()) {
        entries->append(entry);
        passSoon();
    } else {
        entries->insert(index, entry);
        layoutStale = true;
    }
    sameLineCounts(entry);
}

void ZListBox::catchUp() const
{
    if (!entries->behind())
        return;
    entries->catchUp();
    layoutStale = true;
}

void ZListBox::inStep() const
{
    catchUp();
    if (scrollDue && isVisible()) {
        scrollDue = false;
        const_cast<ZListBox*>(this)->scrollTo(currentIndex());
    }
}

void ZListBox::passSoon() const
{
    if (passQueued)
        return;
    passQueued = true;
    QMetaObject::invokeMethod(
        const_cast<ZListBox*>(this),
        [this] {
            passQueued = false;
            inStep();
        },
        Qt::QueuedConnection);
}

QRect ZListBox::visualItemRect(const ZListItem* entry) const
{
    inStep();
    const int row = entries->rowOf(entry);
    return row < 0 ? QRect() : visualRect(entries->index(row));
}

int ZListBox::sizeHintForRow(int row) const
{
    catchUp();
    return QListView::sizeHintForRow(row);
}

void ZListBox::entryChanged(const ZListItem* entry)
{
    entries->entryChanged(entry);
    sameLineCounts(entry);
}

// While every entry is as high as the others, as in a list of processes, the
// box lays out and paints only the rows in view, however long the list: the
// height of one stands for all. Entries of differing heights are each
// measured.
void ZListBox::sameLineCounts(const ZListItem* entry)
{
    if (!uniformItemSizes() || count() < 2)
        return;
    if (item(entry == item(0) ? 1 : 0)->lineCount() != entry->lineCount())
        setUniformItemSizes(false);
}

bool ZListBox::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::FocusIn:
        inStep();
        break;
    default:
        catchUp();
    }
    const bool handled = QListView::event(e);
    if (e->type() == QEvent::Show)
        inStep();
    return handled;
}

bool ZListBox::viewportEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        inStep();
        break;
    default:
        catchUp();
    }
    return QListView::viewportEvent(e);
}

void ZListBox::doItemsLayout()
{
    QListView::doItemsLayout();
    layoutStale = false;
}

void ZListBox::updateGeometries()
{
    QListView::updateGeometries();
    if (roomBelow > 0)
        verticalScrollBar()->setMaximum(verticalScrollBar()->maximum() + roomBelow);
}

void ZListBox::setRoomBelow(int pixels)
{
    // The scroll bar stays as it is meanwhile: one that came and went with
    // the room would change the entries' width, and so the room, again.
    if (pixels > 0 && roomBelow == 0) {
        policyBeforeRoom = verticalScrollBarPolicy();
        setVerticalScrollBarPolicy(verticalScrollBar()->isVisible() ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAlwaysOff);
    }
    const bool hadRoom = roomBelow > 0;
    roomBelow = qMax(0, pixels);
    updateGeometries();
    if (hadRoom && roomBelow == 0)
        setVerticalScrollBarPolicy(policyBeforeRoom);
}

// Marking the rows of the old and new current entry would lay out the
// whole list on the spot: it is drawn anew anyway, and the new current entry
// scrolled into view once laid out.
void ZListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (layoutStale && !QAccessible::isActive()) {
        viewport()->update();
        if (current.isValid() && hasAutoScroll()) {
            scrollDue = true;
            passSoon();
        }
        return;
    }
    QListView::currentChanged(current, previous);
}

void ZListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (layoutStale && !QAccessible::isActive()) {
        viewport()->update();
        return;
    }
    QListView::selectionChanged(selected, deselected);
}

void ZListBox::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentRow() >= 0 && !e->isAutoRepeat()) {
            // The user acts only on what they can see: an entry scrolled out
            // of view is brought back first, and picked by the next Return.
            if (currentInView())
                emit selected(currentRow());
            else
                scrollTo(currentIndex());
        }
        e->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_Context1:
    case Qt::Key_Context2:
    case Qt::Key_Escape:
        e->ignore();
        return;
    default:
        QListView::keyPressEvent(e);
    }
}

bool ZListBox::currentInView() const
{
    if (!isVisible())
        return true;
    const QRect entry = visualRect(currentIndex());
    const QRect view = viewport()->rect();
    return view.contains(entry) || (entry.height() > view.height() && view.intersects(entry));
}

int ZListBox::rowAt(const QMouseEvent* e) const
{
    return indexAt(e->position().toPoint()).row();
}

void ZListBox::mousePressEvent(QMouseEvent* e)
{
    const int row = rowAt(e);
    pressedRow = e->button() == Qt::LeftButton ? row : -1;
    pickOnRelease = pressedRow >= 0 && row == currentRow();
    picked = false;
    // A press beside the entries leaves the current entry as it is.
    if (row < 0) {
        e->accept();
        return;
    }
    QListView::mousePressEvent(e);
}

void ZListBox::mouseReleaseEvent(QMouseEvent* e)
{
    QListView::mouseReleaseEvent(e);
    // A pick is a press and a release on the same entry, the current one: a
    // drag from it to another entry picks neither.
    const int row = rowAt(e);
    const bool pick = pickOnRelease && e->button() == Qt::LeftButton && row == pressedRow
        && row == currentRow();
    pickOnRelease = false;
    pressedRow = -1;
    if (pick) {
        // Emitted last: the receiver may run a dialog that rebuilds this box.
        picked = true;
        emit selected(row);
    }
}

void ZListBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double-click: it picks on its release, once (not
    // again when its first click already picked).
    const int row = rowAt(e);
    if (row < 0) {
        e->accept();
        return;
    }
    QListView::mousePressEvent(e);
    pressedRow = e->button() == Qt::LeftButton ? row : -1;
    pickOnRelease = !picked && pressedRow >= 0 && row == currentRow();
    e->accept();
}
