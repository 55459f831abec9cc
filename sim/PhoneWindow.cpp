#include "PhoneWindow.h"

#include "PhoneKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>
#include <cstdio>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

const PhoneWindow::Key PhoneWindow::leftSoft = {"8001", "F1"};
const PhoneWindow::Key PhoneWindow::up = {"8002", "Up"};
const PhoneWindow::Key PhoneWindow::rightSoft = {"8003", "F2"};
const PhoneWindow::Key PhoneWindow::left = {"8004", "Left"};
const PhoneWindow::Key PhoneWindow::select = {"8005", "Return"};
const PhoneWindow::Key PhoneWindow::right = {"8006", "Right"};
const PhoneWindow::Key PhoneWindow::down = {"8008", "Down"};
const PhoneWindow::Key PhoneWindow::side = {"801c", nullptr};
const PhoneWindow::Key PhoneWindow::hangUp = {"800b", nullptr};

namespace {

// The handset's layout, in the window's own (device-independent) pixels.
const QSize windowSize(300, 664);
const QRectF body(6, 6, 288, 652);
const QRectF speaker(118, 18, 64, 6);
const QRectF bezel(20, 32, 260, 420);
const QPoint screenAt(30, 42);
const QRect leftSoftAt(28, 468, 72, 30), rightSoftAt(200, 468, 72, 30);
const QRect sideAt(28, 512, 72, 30), hangUpAt(200, 512, 72, 30);
const QRect joystickAt(100, 464, 100, 100);
const QRect taskManagerAt(70, 584, 160, 32);
const QRect hintAt(20, 620, 260, 24);

// A short wait only: the window must not freeze while nobody reads the log.
const int keyWaitMs = 150;
// How long a release waits for a press of the same instant to follow it.
const int repeatGapMs = 30;

void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

PhoneWindow::PhoneWindow(const QString& root, QWidget* parent)
    : QWidget(parent), writer(root)
{
    setWindowTitle(tr("Velkor phone"));
    setFixedSize(windowSize);
    setFocusPolicy(Qt::StrongFocus);

    // A native window of its own: the nested server draws into it.
    screen = new QWidget(this);
    screen->setAttribute(Qt::WA_NativeWindow);
    screen->setAttribute(Qt::WA_DontCreateNativeAncestors);
    screen->setGeometry(QRect(screenAt, screenSize()));
    screen->setAutoFillBackground(true);
    QPalette dark = screen->palette();
    dark.setColor(QPalette::Window, Qt::black);
    screen->setPalette(dark);

    const QColor keyGrey(0x55, 0x5f, 0x6a);
    const auto key = [this](const QString& label, const QColor& colour, const QRect& at, const QString& tip) {
        auto* k = new PhoneKey(label, colour, this);
        k->setGeometry(at);
        k->setToolTip(tip);
        return k;
    };
    connect(key(QStringLiteral("\u2014"), keyGrey, leftSoftAt, tr("Left soft key (F1)")), &QAbstractButton::pressed,
            this, [this] { press(leftSoft); });
    connect(key(QStringLiteral("\u2014"), keyGrey, rightSoftAt, tr("Right soft key (F2)")), &QAbstractButton::pressed,
            this, [this] { press(rightSoft); });
    connect(key(tr("Side"), keyGrey, sideAt, tr("Side key: first key of the task manager's chord")),
            &QAbstractButton::pressed, this, [this] { press(side); });
    connect(key(tr("Hang up"), QColor(0xc0, 0x39, 0x2b), hangUpAt, tr("Hang up: second key of the task manager's chord")),
            &QAbstractButton::pressed, this, [this] { press(hangUp); });
    connect(key(tr("Task manager"), QColor(0x2e, 0x86, 0xde), taskManagerAt, tr("Side then Hang up in one press (F12)")),
            &QAbstractButton::clicked, this, &PhoneWindow::chord);

    auto* stick = new PhoneJoystick(this);
    stick->setGeometry(joystickAt);
    connect(stick, &PhoneJoystick::pressed, this, &PhoneWindow::joystick);

    auto* hint = new QLabel(tr("Chord: Side, then Hang up (F12)"), this);
    hint->setGeometry(hintAt);
    hint->setAlignment(Qt::AlignCenter);
    QFont small = hint->font();
    small.setPixelSize(11);
    hint->setFont(small);
    hint->setStyleSheet(QStringLiteral("color: #aab4bf;"));

    connect(&display, &NestedDisplay::ready, this, [this](const QString& name) {
        watchScreenKeys();
        say("phone window " + QByteArray::number(quint64(winId())));
        say("phone display " + name.toLocal8Bit() + " scale " + QByteArray::number(devicePixelRatioF()));
    });
    connect(&display, &NestedDisplay::failed, this, [](const QString& reason) {
        std::fprintf(stderr, "velkor-phone: %s\n", qPrintable(reason));
        QCoreApplication::exit(1);
    });
}

void PhoneWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (started)
        return;
    started = true;
    // One screen pixel per device pixel: on a high-DPI desktop the screen has
    // more of them, and its programs scale by the same factor.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::lround(screenSize().width() * ratio)), int(std::lround(screenSize().height() * ratio)));
    display.start(screen->winId(), pixels);
}

void PhoneWindow::press(const Key& key)
{
    logKey(key);
    if (key.keysym)
        display.sendKey(key.keysym);
}

void PhoneWindow::logKey(const Key& key)
{
    say(QByteArray("key ") + key.code);
    if (!writer.write({QLatin1String(key.code)}, keyWaitMs))
        logFailure();
}

// Keys typed with the pointer over the screen go to the nested server's
// window, not to ours. Listening on that window as well (X lets several
// clients select key presses on one window) still gives them to the kernel
// log and keeps F12 the chord.
void PhoneWindow::watchScreenKeys()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(screen->winId())), nullptr);
    if (!tree)
        return;
    if (xcb_query_tree_children_length(tree) > 0)
        serverWindow = xcb_query_tree_children(tree)[0];
    free(tree);
    if (!serverWindow)
        return;
    const quint32 mask = XCB_EVENT_MASK_KEY_PRESS;
    xcb_change_window_attributes(c, serverWindow, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    qApp->installNativeEventFilter(this);
}

bool PhoneWindow::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* keyEvent = static_cast<const xcb_key_press_event_t*>(message);
    if (keyEvent->event != serverWindow)
        return false;
    Display* host = qApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    if (!host)
        return false;
    const auto is = [&](KeySym sym) { return keyEvent->detail == XKeysymToKeycode(host, sym); };
    // The nested server has the key already: only the kernel log is ours.
    if (is(XK_F12))
        chord();
    else if (is(XK_F1))
        logKey(leftSoft);
    else if (is(XK_F2))
        logKey(rightSoft);
    else if (is(XK_Up))
        logKey(up);
    else if (is(XK_Down))
        logKey(down);
    else if (is(XK_Left))
        logKey(left);
    else if (is(XK_Right))
        logKey(right);
    else if (is(XK_Return) || is(XK_KP_Enter))
        logKey(select);
    return false;
}

void PhoneWindow::chord()
{
    say("key chord");
    if (!writer.write(KmsgWriter::expand({QStringLiteral("chord")}), 4 * keyWaitMs))
        logFailure();
}

// Said once per kind of failure: with no task manager running nobody reads
// the log, and every key would say so again.
void PhoneWindow::logFailure()
{
    if (writer.error() == lastFailure)
        return;
    lastFailure = writer.error();
    std::fprintf(stderr, "velkor-phone: %s\n", qPrintable(lastFailure));
}

void PhoneWindow::joystick(PhoneJoystick::Direction d)
{
    switch (d) {
    case PhoneJoystick::Up: press(up); break;
    case PhoneJoystick::Down: press(down); break;
    case PhoneJoystick::Left: press(left); break;
    case PhoneJoystick::Right: press(right); break;
    case PhoneJoystick::Select: press(select); break;
    case PhoneJoystick::NoDirection: break;
    }
}

const PhoneWindow::Key* PhoneWindow::keyFor(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_F1: return &leftSoft;
    case Qt::Key_F2: return &rightSoft;
    case Qt::Key_Up: return &up;
    case Qt::Key_Down: return &down;
    case Qt::Key_Left: return &left;
    case Qt::Key_Right: return &right;
    case Qt::Key_Return:
    case Qt::Key_Enter: return &select;
    default: return nullptr;
    }
}

void PhoneWindow::keyPressEvent(QKeyEvent* e)
{
    if (const Key* key = keyFor(e->key())) {
        // The host repeats a held key as presses, marked as repeats or (when
        // its release and the next press reach us apart) as a release and a
        // press at one instant: the phone's key stays down instead.
        const auto released = releasing.constFind(e->key());
        if (released != releasing.constEnd()) {
            const bool repeat = *released == e->timestamp();
            releasing.erase(released);
            if (repeat)
                return;
            letGo(e->key());
        }
        if (e->isAutoRepeat() || held.contains(e->key()))
            return;
        held.insert(e->key());
        logKey(*key);
        if (!display.holdKey(key->keysym, true))
            held.remove(e->key());
        return;
    }
    switch (e->key()) {
    case Qt::Key_F12:
        if (!e->isAutoRepeat())
            chord();
        break;
    default:
        // Any other key (Escape, Home, a letter) goes to the screen as it is,
        // without modifiers: the phone's keypad has no line for it.
        if (e->nativeVirtualKey() == 0 || !display.sendKeysym(e->nativeVirtualKey()))
            QWidget::keyPressEvent(e);
        break;
    }
}

void PhoneWindow::keyReleaseEvent(QKeyEvent* e)
{
    if (!keyFor(e->key())) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    if (e->isAutoRepeat() || !held.contains(e->key()))
        return;
    // Let go only if no press follows at the same instant (a repeat the host
    // did not mark).
    const int qtKey = e->key();
    releasing.insert(qtKey, e->timestamp());
    QTimer::singleShot(repeatGapMs, this, [this, qtKey] {
        if (releasing.remove(qtKey))
            letGo(qtKey);
    });
}

void PhoneWindow::letGo(int qtKey)
{
    if (!held.remove(qtKey))
        return;
    if (const Key* key = keyFor(qtKey))
        display.holdKey(key->keysym, false);
}

// A key released while another window has the keyboard must not stay down.
void PhoneWindow::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    releasing.clear();
    for (int qtKey : QSet<int>(held))
        letGo(qtKey);
}

void PhoneWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0xe9, 0xec, 0xef));

    QPainterPath shell;
    shell.addRoundedRect(body, 34, 34);
    QLinearGradient graphite(body.topLeft(), body.topRight());
    graphite.setColorAt(0, QColor(0x1c, 0x21, 0x27));
    graphite.setColorAt(0.5, QColor(0x34, 0x3b, 0x44));
    graphite.setColorAt(1, QColor(0x1c, 0x21, 0x27));
    p.fillPath(shell, graphite);
    p.setPen(QPen(QColor(0x0e, 0x11, 0x14), 2));
    p.drawPath(shell);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0b, 0x0d, 0x10));
    p.drawRoundedRect(speaker, 3, 3);
    p.drawRoundedRect(bezel, 8, 8);
    p.setPen(QPen(QColor(0x5a, 0x63, 0x6d), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bezel.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
