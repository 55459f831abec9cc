#include "LineWriter.h"
#include "PxProcessMgr.h"
#include "PxXZApplication.h"
#include "ResidentLock.h"

int main(int argc, char** argv)
{
    // Before anything listens for chords or takes a channel.
    ResidentLock lock;
    if (!lock.take()) {
        LineWriter::err(lock.alreadyRuns());
        return ResidentLock::AlreadyRunsStatus;
    }
    PxXZApplication* application = new PxXZApplication(argc, argv);
    PxProcessMgr* window = new PxProcessMgr(nullptr);
    application->setMainWidget(window);
    window->hide();
    const int result = application->exec();
    // The window first: its destructor releases the application list.
    delete window;
    delete application;
    return result;
}
