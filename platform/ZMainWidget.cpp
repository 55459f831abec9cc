#include "ZMainWidget.h"

#include "ZAppInfoArea.h"
#include "ZGlobal.h"
#include "ZSkin.h"
#include "ZSoftKey.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>

ZMainWidget::ZMainWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , title(new QLabel(this))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    ZSkin::apply(this);
    setAutoFillBackground(true);
    setFixedSize(ZGlobal::getScreenR().size());
    title->setObjectName(QStringLiteral("ZTitleBar"));
    title->setTextFormat(Qt::PlainText);
    title->setGeometry(ZGlobal::getTitleR());
}

ZMainWidget::~ZMainWidget() = default;

void ZMainWidget::setMainWidgetTitle(const QString& text)
{
    title->setText(text);
    setWindowTitle(text);
}

QString ZMainWidget::getMainWidgetTitle() const
{
    return title->text();
}

void ZMainWidget::setAppInfoArea(ZAppInfoArea* area)
{
    if (area == infoArea)
        return;
    delete infoArea;
    infoArea = area;
    if (area) {
        area->setParent(this);
        area->setGeometry(ZGlobal::getAppInfoR());
        area->show();
    }
}

ZAppInfoArea* ZMainWidget::getAppInfoArea() const
{
    return infoArea;
}

void ZMainWidget::setSoftKey(ZSoftKey* bar)
{
    if (bar == softKey)
        return;
    delete softKey;
    softKey = bar;
    if (bar) {
        bar->setParent(this);
        bar->setGeometry(ZGlobal::getSoftKeyR());
        bar->show();
    }
}

ZSoftKey* ZMainWidget::getSoftKey() const
{
    return softKey;
}

QWidget* ZMainWidget::getContentWidget(bool create)
{
    if (!content && create) {
        content = new QWidget(this);
        content->setObjectName(QStringLiteral("ZContent"));
        content->setGeometry(ZGlobal::getSubContentR());
    }
    return content;
}

void ZMainWidget::setVisible(bool visible)
{
    const bool wasHidden = !isVisible();
    if (visible && isWindow() && isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QWidget::setVisible(visible);
    if (visible && isWindow() && wasHidden)
        repaintOnceWhenShown();
    if (visible && isWindow()) {
        raise();
        activateWindow();
        if (!wasHidden)
            return;
        // Shown anew, the window must be told it is active. Focus handed back
        // while it was hidden (a popup closing, a window system that never
        // moved focus away) leaves nothing to change, so no activation would come.
        if (QApplication::activeWindow() == this) {
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(this, &activate);
        } else if (QGuiApplication::focusWindow() == windowHandle()) {
            QApplication::setActiveWindow(this);
        }
    }
}

// Qt has each widget shown with the window post itself a repaint; those come
// after the window's first expose has painted it, and paint the whole window
// again before anything else queued behind them (a rebuilt list, a dialog)
// gets its turn. One repaint of the whole window, made now, draws the same.
void ZMainWidget::repaintOnceWhenShown()
{
    update();
    QCoreApplication::removePostedEvents(this, QEvent::UpdateLater);
    for (QWidget* child : findChildren<QWidget*>())
        if (child->window() == this)
            QCoreApplication::removePostedEvents(child, QEvent::UpdateLater);
}

void ZMainWidget::closeEvent(QCloseEvent* e)
{
    // On the phone nothing closes a main widget; a window manager's close
    // (title bar, Alt+F4) only puts it away, as "Hide" does.
    e->ignore();
    if (isWindow())
        hide();
}
