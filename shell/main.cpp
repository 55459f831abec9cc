#include "PxProcessMgr.h"
#include "PxXZApplication.h"

int main(int argc, char** argv)
{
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
