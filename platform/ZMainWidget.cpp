#include "ZMainWidget.h"

#include "ZAppInfoArea.h"
#include "ZGlobal.h"
#include "ZSkin.h"
#include "ZSoftKey.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>

#include <xcb/xcb.h>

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

namespace {

// Puts part into the window's slot for it, at its place, deleting the part
// the slot held before.
template<typename Part>
void install(QWidget* window, QPointer<Part>& slot, Part* part, const QRect& place)
{
    if (part == slot)
        return;
    delete slot;
    slot = part;
    if (part) {
        part->setParent(window);
        part->setGeometry(place);
        part->show();
    }
}

} // namespace

void ZMainWidget::setAppInfoArea(ZAppInfoArea* area)
{
    install(this, infoArea, area, ZGlobal::getAppInfoR());
}

ZAppInfoArea* ZMainWidget::getAppInfoArea() const
{
    return infoArea;
}

void ZMainWidget::setSoftKey(ZSoftKey* bar)
{
    install(this, softKey, bar, ZGlobal::getSoftKeyR());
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
        // The window system gets the requests now, not at the next pass of
        // the event loop: it maps and raises the window while the program
        // goes on with what the show started.
        flushWindowSystem();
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

void ZMainWidget::flushWindowSystem()
{
    // The offscreen platform answers as X11 too, without a connection.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        xcb_flush(connection);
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
