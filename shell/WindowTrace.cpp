#include "WindowTrace.h"

#include "ZApplication.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>

void WindowTrace::installIfWanted(ZApplication* application)
{
    if (!qEnvironmentVariableIsEmpty("VELKOR_TRACE_WINDOW"))
        application->installEventFilter(new WindowTrace(application));
}

WindowTrace::WindowTrace(ZApplication* application)
    : QObject(application), application(application)
{
}

bool WindowTrace::eventFilter(QObject* watched, QEvent* e)
{
    const char* line = nullptr;
    switch (e->type()) {
    case QEvent::Show: line = "window shown"; break;
    case QEvent::Hide: line = "window hidden"; break;
    case QEvent::WindowActivate: line = "window active"; break;
    default: return false;
    }
    if (watched == application->mainWidget()) {
        std::puts(line);
        std::fflush(stdout);
    }
    return false;
}
