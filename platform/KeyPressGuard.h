#ifndef KEYPRESSGUARD_H
#define KEYPRESSGUARD_H

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

class QKeyEvent;

// The keypad's counterpart of a dialog's tap guard: a window that has just
// appeared takes only key presses the user made after seeing it.
//
// After arm() (call it as the window appears), takes() refuses every key
// press within the platform's double-click interval
// (QStyleHints::mouseDoubleClickInterval), every autorepeat, and a press that
// continues a run of the same key begun before: a key held down as the window
// appeared, or pressed again and again, each press or release less than the
// interval after the one before (a held key that the window system repeats as
// fresh presses, a double press). A release is taken only after a press taken.
// Before arm() every key is taken.
class KeyPressGuard
{
public:
    void arm();
    // For every KeyPress and KeyRelease the window gets; false: drop it.
    bool takes(const QKeyEvent* e);

private:
    QElapsedTimer shownAt;
    QHash<int, qint64> runs; // key -> when its run last pressed or released
    QSet<int> taken;         // keys whose press was taken and not yet released
};

#endif
