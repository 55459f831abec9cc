#ifndef WINDOWTRACE_H
#define WINDOWTRACE_H

#include <QObject>

class QWidget;
class ZApplication;

// With VELKOR_TRACE_WINDOW set, the application's main widget reports on
// standard output each time it is shown, hidden or becomes the active window
// ("window shown", "window hidden", "window active"), and after each
// activation, and after each rebuild while it is shown, once the window has
// painted them, "window painted" and what its lists show, one line an entry
// ("page 0: Notes | PID: 57", then "lists end"), so that
// scripts and tests can follow a headless Velkor. A hidden window reports no
// activation. Each dialog, once shown and placed, is reported as "dialog at
// <top>..<bottom>, entry in view at <top>..<bottom>": the rows it covers and
// those of the current entry of the page on view that are in its list's view
// (window coordinates). Lines that standard output cannot take at once are dropped. Off
// by default. With VELKOR_TRACE_WINDOW=timed the lists end with "painted at
// <ns>": when that paint ended, on the system's monotonic clock
// (CLOCK_MONOTONIC), for a benchmark that cannot see the paint itself.
class WindowTrace : public QObject
{
    Q_OBJECT

public:
    // Installs a trace on the application when the environment asks for one.
    static void installIfWanted(ZApplication* application);

    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit WindowTrace(ZApplication* application);
    void schedulePrint();
    void printLists(qint64 paintedNs) const;
    void printDialog(const QWidget* dialog) const;

    ZApplication* const application;
    bool printPending = false;
    bool painting = false;
    const bool timed;
};

#endif
