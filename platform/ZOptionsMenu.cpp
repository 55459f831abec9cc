#include "ZOptionsMenu.h"

#include "ZSkin.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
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
    setAttribute(Qt::WA_NoMouseReplay, false);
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
    // The soft keys say "Select" and "Back" while the menu is open: the left
    // one chooses, as Return does, the right one backs out, as Escape does.
    Qt::Key as = Qt::Key(e->key());
    if (e->key() == Qt::Key_F1 || e->key() == Qt::Key_Context1)
        as = Qt::Key_Return;
    else if (e->key() == Qt::Key_F2 || e->key() == Qt::Key_Context2)
        as = Qt::Key_Escape;
    if (as != e->key()) {
        QKeyEvent key(QEvent::KeyPress, as, e->modifiers());
        QMenu::keyPressEvent(&key);
        e->setAccepted(key.isAccepted());
        return;
    }
    QMenu::keyPressEvent(e);
}

void ZOptionsMenu::mousePressEvent(QMouseEvent* e)
{
    if (!keyGuard.takes(e)) {
        e->accept();
        return;
    }
    // The soft keys say "Select" and "Back" while the menu is open: a tap on
    // the left one chooses, on the right one only closes the menu; neither
    // goes on to the key's own action once the menu has closed.
    const QPoint at = e->globalPosition().toPoint();
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const auto over = [at](const QWidget* key) {
        return key && key->isVisible() && QRect(key->mapToGlobal(QPoint(0, 0)), key->size()).contains(at);
    };
    if (window && !rect().contains(e->position().toPoint())) {
        const auto* left = window->findChild<QWidget*>(QStringLiteral("ZSoftKeyLeft"));
        const auto* right = window->findChild<QWidget*>(QStringLiteral("ZSoftKeyRight"));
        if (over(left) || over(right))
            setAttribute(Qt::WA_NoMouseReplay);
        if (over(left)) {
            QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QMenu::keyPressEvent(&choose);
            e->accept();
            return;
        }
    }
    QMenu::mousePressEvent(e);
}

void ZOptionsMenu::mouseReleaseEvent(QMouseEvent* e)
{
    if (keyGuard.takes(e))
        QMenu::mouseReleaseEvent(e);
    else
        e->accept();
}

void ZOptionsMenu::mouseMoveEvent(QMouseEvent* e)
{
    // Only a finger dragged over the menu moves the current item: the
    // phone's screen has no hover, and a pointer resting where the menu
    // opens, or passing over it on its way to a soft key, must leave the
    // item that the keys made current, which the left soft key chooses.
    if (keyGuard.takes(e) && e->buttons() != Qt::NoButton && rect().contains(e->position().toPoint()))
        QMenu::mouseMoveEvent(e);
    else
        e->accept();
}
