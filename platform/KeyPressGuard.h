#ifndef KEYPRESSGUARD_H
#define KEYPRESSGUARD_H

#include <QEvent>
#include <QSet>

#include <functional>

class QKeyEvent;
class QMouseEvent;

// What a dialog or menu that has just come to the front takes of the keys
// and taps it gets: only what the user did after seeing it.
//
// arm() as the window becomes the active one (each time it does). From then
// on keys come in bursts: key events each less than the platform's
// double-click interval (QStyleHints::mouseDoubleClickInterval) after the one
// before. arm() begins a refused burst; once a key of a burst is refused, the
// rest of that burst is refused too, so nothing is acted on that follows a
// key the window dropped (the Select of Down, Down, Select). An autorepeat is
// always refused, and so is a release whose press was not taken (a key held
// down as the window appeared). A release whose press was taken is taken.
// So the user's next key is taken once a pause of the interval has passed
// since arm() or since the last key of a refused burst.
//
// A tap (a pointer press) is taken from the interval after arm() on; the
// moves and the release that belong to a refused press are refused with it.
//
// Before arm() everything is taken. The time comes from `now` (milliseconds
// on any monotonic scale); without one, the system's monotonic clock.
class KeyPressGuard
{
public:
    explicit KeyPressGuard(std::function<qint64()> now = {});

    void arm();
    // For every KeyPress and KeyRelease the window gets; false: drop it.
    bool takes(const QKeyEvent* e);
    // For every mouse press, double-click, move and release; false: drop it.
    bool takes(const QMouseEvent* e);

private:
    qint64 interval() const;

    std::function<qint64()> now;
    bool armed = false;
    qint64 armedAt = 0;
    qint64 lastKeyAt = 0;      // the last key event of the current burst
    bool burstRefused = false;
    QSet<int> taken;           // keys whose press was taken and not yet released
    bool tapTaken = true;      // the pointer press under way was taken
};

#endif
