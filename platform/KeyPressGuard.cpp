/*
 * Filters input by time: arm() sets the starting time and forgets earlier presses, then keys are
 * judged by the gap since the last key, taps by the time since arm().
 */
#include "KeyPressGuard.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

KeyPressGuard::KeyPressGuard(std::function<qint64()> clock)
    : now(clock ? std::move(clock) : [] { return QDeadlineTimer::current().deadline(); })
{
}

qint64 KeyPressGuard::interval() const
{
    return qGuiApp ? QGuiApplication::styleHints()->mouseDoubleClickInterval() : 400;
}

void KeyPressGuard::arm()
{
    armed = true;
    armedAt = lastKeyAt = now();
    burstRefused = true;
    taken.clear();
    tapTaken = false;
}

bool KeyPressGuard::takes(const QKeyEvent* e)
{
    if (!armed || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease))
        return true;
    const qint64 at = now();
    // The gap counts from refused keys too: with 400 ms and arm() at 1000, keys at 1200 and 1500
    // are dropped, one at 1900 is taken.
    if (at - lastKeyAt >= interval())
        burstRefused = false;
    lastKeyAt = at;

    bool take;
    // An autorepeat release never reaches remove(), so the key stays in the set for its real
    // release, taken even in a refused burst.
    if (e->type() == QEvent::KeyRelease)
        take = !e->isAutoRepeat() && taken.remove(e->key());
    else
        take = !e->isAutoRepeat() && !burstRefused;
    if (!take)
        burstRefused = true;
    else if (e->type() == QEvent::KeyPress)
        taken.insert(e->key());
    return take;
}

bool KeyPressGuard::takes(const QMouseEvent* e)
{
    if (!armed)
        return true;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Quick taps meant for what was under the finger before the window
        // came up would otherwise choose and confirm in it.
        tapTaken = now() - armedAt >= interval();
        return tapTaken;
    case QEvent::MouseButtonRelease:
        return tapTaken;
    default:
        // Moves with no button down belong to no press.
        return e->buttons() == Qt::NoButton || tapTaken;
    }
}
