/*
 * Turns tab pages with the Left and Right keys and reports page changes by widget rather than by
 * index. A key press sets the current index, QTabWidget signals the change, and pageChanged()
 * focuses the new page and emits this class's own signal.
 */
#include "ZNavTabWidget.h"

#include <QKeyEvent>
#include <QTabBar>

ZNavTabWidget::ZNavTabWidget(QWidget* parent, const char* name, int)
    : QTabWidget(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    tabBar()->setFocusPolicy(Qt::NoFocus);
    tabBar()->setExpanding(true);
    tabBar()->setDrawBase(false);
    setIconSize(QSize(20, 20));
    // The base signal is named in full because this class's currentChanged(QWidget*) hides it.
    connect(this, &QTabWidget::currentChanged, this, &ZNavTabWidget::pageChanged);
}

ZNavTabWidget::~ZNavTabWidget() = default;

void ZNavTabWidget::stopNextWhenKeyRepeat(bool stop)
{
    stopOnRepeat = stop;
}

int ZNavTabWidget::currentPageIndex() const
{
    return currentIndex();
}

void ZNavTabWidget::pageChanged(int index)
{
    // QTabWidget reports the first page added as a change from -1; that is
    // building the tabs, not turning a page.
    if (!started) {
        started = true;
        if (count() == 1)
            return;
    }
    QWidget* page = widget(index);
    if (page)
        page->setFocus();
    emit currentChanged(page);
}

void ZNavTabWidget::keyPressEvent(QKeyEvent* e)
{
    const int step = e->key() == Qt::Key_Right ? 1 : e->key() == Qt::Key_Left ? -1 : 0;
    if (step == 0 || count() < 2) {
        QTabWidget::keyPressEvent(e);
        return;
    }
    // Adding count() keeps the sum from going negative: Left on page 0 of 3 gives (0 - 1 + 3) % 3
    // = 2.
    if (!(stopOnRepeat && e->isAutoRepeat()))
        setCurrentIndex((currentIndex() + step + count()) % count());
    e->accept();
}
