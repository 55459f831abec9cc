#include "PxXZApplication.h"

#include "KeyMsgReader.h"
#include "WindowTrace.h"

#include <QWidget>

PxXZApplication::PxXZApplication(int& argc, char** argv)
    : ZApplication(argc, argv, GuiClient)
{
    WindowTrace::installIfWanted(this);
    keyMsgReader = new KeyMsgReader(this);
    keyMsgReader->start();
}

PxXZApplication::~PxXZApplication()
{
    keyMsgReader->requestStop();
    // The watcher's second to see the stop; the ending always takes it.
    QThread::sleep(1);
    // Deleting a QThread that still runs would pull the object from under it;
    // should it not have ended, the process's exit takes it along.
    if (keyMsgReader->wait(1000))
        delete keyMsgReader;
}

bool PxXZApplication::event(QEvent* e)
{
    if (e->type() == QEvent::User) {
        // A chord may come before start-up has set the window.
        if (QWidget* window = mainWidget())
            window->show();
        return true;
    }
    // The application's own handling, not bare QObject::event: quit() and
    // the signal handling reach the event loop through QEvent::Quit here.
    return ZApplication::event(e);
}

void PxXZApplication::slotQuickQuit()
{
}

void PxXZApplication::slotShutdown()
{
}
