/*
 * Builds a popup menu whose actions carry ids, opens it at the bottom of a rectangle, and filters
 * its keys. Each showing arms keyGuard, and both key handlers ask it first; a key it does not take
 * is accepted and goes no further.
 */
#include "ZOptionsMenu.h"

#include "ZSkin.h"

#include <QAction>
#include <QKeyEvent>
#include <QPixmap>

ZOptionsMenu::ZOptionsMenu(const QRect& rect, QWidget* parent, const char* name, Qt::WindowFlags, int)
    : QMenu(parent)
    , area(rect)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    ZSkin::apply(this);
    setMinimumWidth(rect.width() * 2 / 3);
}

ZOptionsMenu::~ZOptionsMenu() = default;

int ZOptionsMenu::insertItem(const QString& text, const QPixmap* pixmap, const QObject* receiver,
                             const char* member, bool enabled, bool checkable, bool checked, int id,
                             int index)
{
    const QList<QAction*> items = actions();
    auto* action = new QAction(text, this);
    if (pixmap && !pixmap->isNull())
        action->setIcon(QIcon(*pixmap));
    action->setEnabled(enabled);
    action->setCheckable(checkable);
    action->setChecked(checked);
    // An index past the end appends too. The final position doubles as the id when none is given:
    // with 3 items, index -1 yields id 3. Later insertions do not change it.
    if (index < 0 || index >= items.size()) {
        addAction(action);
        index = items.size();
    } else {
        insertAction(items.at(index), action);
    }
    if (id < 0)
        id = index;
    action->setData(id);
    // The queued call waits for the event loop, and Qt drops it if the receiver is deleted first.
    if (receiver && member)
        connect(action, SIGNAL(triggered()), receiver, member, Qt::QueuedConnection);
    return id;
}

QStringList ZOptionsMenu::itemTexts() const
{
    QStringList texts;
    for (const QAction* action : actions())
        texts.append(action->text());
    return texts;
}

void ZOptionsMenu::showMenu()
{
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize size = sizeHint();
    // QRect::bottom() is top + height - 1, hence the + 1: for an area of rows 0 to 299 and a menu
    // 100 high, the top is 200.
    QPoint topLeft(area.left(), area.bottom() + 1 - size.height());
    if (window)
        topLeft = window->mapToGlobal(topLeft);
    popup(topLeft);
    // QMenu keeps no current item of its own from one opening to the next.
    for (QAction* action : actions())
        if (action->isEnabled() && !action->isSeparator()) {
            setActiveAction(action);
            break;
        }
}

void ZOptionsMenu::showEvent(QShowEvent* e)
{
    QMenu::showEvent(e);
    keyGuard.arm();
}

void ZOptionsMenu::keyReleaseEvent(QKeyEvent* e)
{
    if (keyGuard.takes(e))
        QMenu::keyReleaseEvent(e);
    else
        e->accept();
}

void ZOptionsMenu::keyPressEvent(QKeyEvent* e)
{
    if (!keyGuard.takes(e)) {
        e->accept();
        return;
    }
    // The right soft key backs out of the menu, as Escape does.
    if (e->key() == Qt::Key_F2 || e->key() == Qt::Key_Context2) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, e->modifiers());
        QMenu::keyPressEvent(&escape);
        // QMenu judged the substitute event, so its verdict is copied to the real one.
        e->setAccepted(escape.isAccepted());
        return;
    }
    QMenu::keyPressEvent(e);
}
