/*
 * Filters key events by the time since arm(): refused presses and unmatched releases extend a
 * key's run, while an accepted press is remembered until its release.
 */
#include "KeyPressGuard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>

void KeyPressGuard::arm()
{
    shownAt.start();
    runs.clear();
    taken.clear();
}

bool KeyPressGuard::takes(const QKeyEvent* e)
{
    if (!shownAt.isValid())
        return true;
    const int key = e->key();
    const qint64 now = shownAt.elapsed();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const auto continuesRun = [&] {
        const auto last = runs.constFind(key);
        return last != runs.constEnd() && now - *last < interval;
    };

    if (e->type() == QEvent::KeyRelease) {
        if (e->isAutoRepeat())
            return false;
        // An accepted press and its release leave no run behind, so a quick second press is
        // accepted too.
        if (taken.remove(key))
            return true;
        // Released without a press taken here: held down as the window
        // appeared, or a refused press. Its run goes on.
        runs.insert(key, now);
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return true;
    if (e->isAutoRepeat() || now < interval || continuesRun()) {
        // Each refusal restarts the key's wait: with a 400 ms interval, presses at 300, 600 and
        // 900 are all refused.
        runs.insert(key, now);
        return false;
    }
    runs.remove(key);
    taken.insert(key);
    return true;
}
