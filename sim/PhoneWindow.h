#ifndef PHONEWINDOW_H
#define PHONEWINDOW_H

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QSet>
#include <QWidget>

#include "KmsgWriter.h"
#include "NestedDisplay.h"
#include "PhoneJoystick.h"

// The simulated phone in one window: a drawn handset whose screen is a
// nested X display (the phone's programs run there), with two soft keys, a
// five-way joystick, the Side and Hang up keys and a "Task manager" button.
//
// Every key press does what the phone's keypad does: its kernel-style line
// goes into <root>/proc/kmsg, and the soft keys (F1, F2), the joystick
// (arrows, Return) reach the focused application on the phone's screen.
// Side then Hang up is the task manager's chord; the "Task manager" button
// and F12 send both in one press. With the phone window focused, the host's
// arrows, Return, F1 and F2 work as the phone's keys, and other keys reach
// the screen as they are (without a kernel line); with the pointer over
// the screen the nested server takes them itself, and they still reach the
// kernel log (and F12 still sends the chord).
//
// A key held on the host is held on the phone: the screen gets one press
// and, once the key is let go, one release (the host's autorepeat is not
// passed on), and the kernel log one line.
//
// stdout, once the screen runs: "phone window ID" (this window on the host
// display) and then "phone display :N scale S" (S: device pixels per screen
// pixel, for the programs on it); then "key CODE" or "key chord" per press.
class PhoneWindow : public QWidget, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit PhoneWindow(const QString& root, QWidget* parent = nullptr);

    static QSize screenSize() { return {240, 400}; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The phone's keys: the code its kernel logs, the X key it gives the
    // screen (null: none).
    struct Key {
        const char* code;
        const char* keysym;
    };
    static const Key leftSoft, rightSoft, up, down, left, right, select, side, hangUp;

    void press(const Key& key);
    static const Key* keyFor(int qtKey);
    void letGo(int qtKey);
    void chord();
    void joystick(PhoneJoystick::Direction d);
    void logKey(const Key& key);
    void logFailure();
    void watchScreenKeys();

    KmsgWriter writer;
    NestedDisplay display;
    QWidget* screen = nullptr;
    QString lastFailure;
    bool started = false;
    QSet<int> held;                // host keys held down on the phone, by Qt key
    QHash<int, quint64> releasing; // of those, released a moment ago, and when
    quint32 serverWindow = 0; // the nested server's own window, inside screen
};

#endif
