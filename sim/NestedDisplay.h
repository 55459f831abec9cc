#ifndef NESTEDDISPLAY_H
#define NESTEDDISPLAY_H

#include <QObject>
#include <QSize>
#include <QString>

class QProcess;
struct _XDisplay;

// The phone's screen: a nested X server (Xephyr) drawn into a window of ours,
// with a window manager made for phones (matchbox: one full-screen
// application at a time, no title bars) on it.
//
// start() returns at once; ready() follows once the window manager runs, or
// failed() with the reason. Both servers die with this object, and with the
// process should it end without running its destructor.
class NestedDisplay : public QObject
{
    Q_OBJECT

public:
    explicit NestedDisplay(QObject* parent = nullptr);
    ~NestedDisplay() override;

    // host: the native window to draw into; pixels: the screen's size.
    void start(quintptr host, const QSize& pixels);
    QString name() const { return display; }

    // Press and release the key with that X keysym name ("Up", "F1",
    // "Return") on the nested display; the focused application gets it.
    bool sendKey(const char* keysym);
    bool sendKeysym(unsigned long keysym);
    // Press (down) or release that key alone: a key held on the phone.
    bool holdKey(const char* keysym, bool down);

signals:
    void ready(const QString& display);
    void failed(const QString& reason);

private:
    void serverUp(const QByteArray& number);
    void waitForWindowManager();

    QProcess* server = nullptr;
    QProcess* windowManager = nullptr;
    int displayPipe = -1;
    QByteArray displayNumber; // as the server writes it, up to its newline
    QByteArray serverOutput; // the last few KB, for a failure report
    QString display;
    _XDisplay* connection = nullptr;
    int polls = 0;
};

#endif
