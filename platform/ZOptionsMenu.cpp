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
    if (index < 0 || index >= items.size()) {
        addAction(action);
        index = items.size();
    } else {
        insertAction(items.at(index), action);
    }
    if (id < 0)
        id = index;
    action->setData(id);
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
    if (keyGuard.takes(e))
        QMenu::mousePressEvent(e);
    else
        e->accept();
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
    if (keyGuard.takes(e))
        QMenu::mouseMoveEvent(e);
    else
        e->accept();
}
