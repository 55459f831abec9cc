#include "ZDialog.h"

#include "ZGlobal.h"
#include "ZListBox.h"
#include "ZMainWidget.h"
#include "ZSkin.h"
#include "ZSoftKey.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

ZDialog::ZDialog(const QString& title, QWidget* parent, const char* name, bool modal,
                 Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::Dialog | Qt::FramelessWindowHint)
    , titleBar(new QLabel(title, this))
    , bodyLayout(new QVBoxLayout)
    , keys(new ZSoftKey(nullptr, this, this))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setWindowTitle(title);
    ZSkin::apply(this);
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(ZGlobal::getScreenR().width());

    titleBar->setObjectName(QStringLiteral("ZTitleBar"));
    titleBar->setTextFormat(Qt::PlainText);
    titleBar->setFixedHeight(ZGlobal::getTitleR().height());

    keys->setFixedHeight(ZGlobal::getSoftKeyR().height());
    keys->setClickedSlot(ZSoftKey::LEFT, this, SLOT(accept()));
    keys->setClickedSlot(ZSoftKey::RIGHT, this, SLOT(reject()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    // Gives the so far parentless body layout its owner; the stretch leaves the body all height
    // beyond the two fixed bars.
    layout->addLayout(bodyLayout, 1);
    layout->addWidget(keys);
}

ZDialog::~ZDialog()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

QString ZDialog::title() const
{
    return titleBar->text();
}

void ZDialog::setKeyTexts(const QString& left, const QString& right)
{
    keys->setText(ZSoftKey::LEFT, left);
    keys->setText(ZSoftKey::RIGHT, right);
}

QString ZDialog::fitLongWords(const QString& text, const QFontMetrics& metrics, int width)
{
    if (width <= 0)
        return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList words = line.split(QLatin1Char(' '));
        for (QString& word : words)
            if (!word.contains(QLatin1String("://")) && metrics.horizontalAdvance(word) > width)
                word = metrics.elidedText(word, Qt::ElideRight, width);
        line = words.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

int ZDialog::exec()
{
    // The dialog may be deleted while a nested loop runs, so self is tested after each one before
    // any member is touched.
    const QPointer<ZDialog> self(this);
    inExec = true;
    int result = Rejected;
    for (;;) {
        result = QDialog::exec();
        if (!self)
            return result;
        if (!hiddenWithOwner)
            break;
        // Hidden with its window: wait until the window is back, then ask again.
        if (!answeredWhileHidden && owner && !owner->isVisible()) {
            QEventLoop wait;
            waitingForOwner = &wait;
            // Besides this, followOwner() ends the wait when the window is shown, and done() when
            // an answer comes.
            connect(owner, &QObject::destroyed, &wait, &QEventLoop::quit);
            wait.exec();
            if (!self)
                return Rejected;
            waitingForOwner = nullptr;
        }
        // QDialog::exec() returned at the hide, before there was an answer, so the value that
        // done() stored is read instead.
        if (answeredWhileHidden) {
            answeredWhileHidden = false;
            hiddenWithOwner = false;
            result = this->result();
            break;
        }
        hiddenWithOwner = false;
        // No visible window after the wait, as when it was destroyed or the application quits,
        // counts as a cancel. Otherwise the next round shows the dialog again.
        if (!owner || !owner->isVisible()) {
            result = Rejected;
            break;
        }
    }
    inExec = false;
    return result;
}

void ZDialog::done(int result)
{
    QDialog::done(result);
    if (hiddenWithOwner && inExec) {
        answeredWhileHidden = true;
        if (waitingForOwner)
            waitingForOwner->quit();
    }
}

bool ZDialog::eventFilter(QObject* watched, QEvent* e)
{
    // The window's events are watched, never held back. The window also carries this filter
    // itself, because hideEvent() removes the application's and the later Show must still be seen.
    if (watched == owner) {
        followOwner(e);
        return false;
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return !takesPointer(watched, static_cast<QMouseEvent*>(e));
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->window() == this && !keyGuard.takes(static_cast<QKeyEvent*>(e));
    }
    default:
        return false;
    }
}

void ZDialog::followOwner(QEvent* e)
{
    // Only the application's own hide() and show(): a window manager that
    // minimises the window keeps the dialog with it by itself.
    if (e->spontaneous())
        return;
    if (e->type() == QEvent::Hide && isVisible()) {
        hiddenWithOwner = true;
        away = true;
        hide(); // ends QDialog::exec(); exec() above waits for the owner
    } else if (e->type() == QEvent::Show && hiddenWithOwner) {
        if (waitingForOwner)
            waitingForOwner->quit();
        else if (!inExec) {
            hiddenWithOwner = false;
            show();
        }
    }
}

bool ZDialog::takesPointer(QObject* receiver, const QMouseEvent* e)
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    return !widget || widget->window() != this || keyGuard.takes(e);
}

void ZDialog::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F1:
    case Qt::Key_Context1:
    case Qt::Key_F2:
    case Qt::Key_Context2: {
        // A soft key without a label is not there: it does nothing.
        const bool left = e->key() == Qt::Key_F1 || e->key() == Qt::Key_Context1;
        if (keys->text(left ? ZSoftKey::LEFT : ZSoftKey::RIGHT).isEmpty())
            break;
        if (!left)
            reject();
        else if (!e->isAutoRepeat())
            accept();
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!e->isAutoRepeat())
            accept();
        break;
    case Qt::Key_Escape:
        reject();
        break;
    default:
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
}

void ZDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    keyGuard.arm();
    qApp->installEventFilter(this);
    if (!owner) {
        owner = phoneWindow();
        if (owner)
            owner->installEventFilter(this);
    }
    // The window system then keeps the dialog with its phone window: behind
    // another application that comes to the front, up again with the window.
    if (owner && windowHandle() && owner->windowHandle())
        windowHandle()->setTransientParent(owner->windowHandle());
    // As wide as the screen, as high as the wrapped body needs.
    QLayout* frame = layout();
    const int wanted = frame->hasHeightForWidth() ? frame->totalHeightForWidth(width())
                                                  : frame->totalSizeHint().height();
    setFixedHeight(qMin(wanted, ZGlobal::getScreenR().height()));
    placeOverPhone();
    activateWindow();
    // Shown again with its window: the window system may count it active
    // all along, and send no activation.
    if (away)
        comeBack();
}

void ZDialog::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !isVisible())
        return;
    if (!isActiveWindow()) {
        away = true;
        return;
    }
    // However the dialog got to the front again (its window shown again,
    // another application gone), what the user pressed on the way is not
    // meant for it.
    keyGuard.arm();
    if (away)
        comeBack();
}

void ZDialog::comeBack()
{
    away = false;
    // To its application, its window is active again, as when it comes to
    // the front without a dialog.
    if (owner && owner->isVisible())
        QCoreApplication::postEvent(owner, new QEvent(QEvent::WindowActivate));
}

void ZDialog::hideEvent(QHideEvent* e)
{
    qApp->removeEventFilter(this);
    // Closed: the list scrolled for it goes back within its entries.
    if (scrolled && !hiddenWithOwner)
        scrolled->setRoomBelow(0);
    QDialog::hideEvent(e);
}

QWidget* ZDialog::phoneWindow() const
{
    // The phone window the user was looking at: the active one, or else any
    // shown main widget.
    QWidget* phone = QApplication::activeWindow();
    if (qobject_cast<ZMainWidget*>(phone))
        return phone;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ZMainWidget*>(w) && w->isVisible())
            return w;
    return nullptr;
}

void ZDialog::placeOverPhone()
{
    QWidget* phone = owner && owner->isVisible() ? owner.data() : phoneWindow();
    if (!phone)
        return;
    const QRect screen = ZGlobal::getScreenR().translated(phone->mapToGlobal(QPoint(0, 0)));
    QRect placed(QPoint(screen.left(), screen.bottom() + 1 - height()), size());
    const auto clear = [this] {
        const QRect area = clearArea();
        return QRect(clearOf->mapToGlobal(area.topLeft()), area.size());
    };
    if (clearOf && clearArea && placed.intersects(clear())) {
        const QRect area = clear();
        // Above the area where it fits there, else below it; where neither
        // leaves room, the area's list is scrolled up to above the dialog.
        if (area.top() - height() >= screen.top()) {
            placed.moveBottom(area.top() - 1);
        } else if (area.bottom() + height() <= screen.bottom()) {
            placed.moveTop(area.bottom() + 1);
        } else if (auto* list = qobject_cast<ZListBox*>(clearOf->parentWidget())) {
            QScrollBar* bar = list->verticalScrollBar();
            const int wanted = bar->value() + area.bottom() - placed.top() + 1;
            if (wanted > bar->maximum()) {
                list->setRoomBelow(0);
                list->setRoomBelow(wanted - bar->maximum());
            }
            bar->setValue(wanted);
            scrolled = list;
        }
    }
    move(placed.topLeft());
}

void ZDialog::keepClear(QWidget* widget, std::function<QRect()> area)
{
    // Only stored here and used at the next show, so a dialog already on screen does not move.
    clearOf = widget;
    clearArea = std::move(area);
}
