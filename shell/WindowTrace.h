#ifndef WINDOWTRACE_H
#define WINDOWTRACE_H

#include <QObject>

class ZApplication;

// With VELKOR_TRACE_WINDOW set, the application's main widget reports on
// standard output each time it is shown, hidden or becomes the active window
// ("window shown", "window hidden", "window active"), so that scripts and
// tests can follow a headless Velkor. Off by default.
class WindowTrace : public QObject
{
    Q_OBJECT

public:
    // Installs a trace on the application when the environment asks for one.
    static void installIfWanted(ZApplication* application);

    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit WindowTrace(ZApplication* application);

    ZApplication* const application;
};

#endif
