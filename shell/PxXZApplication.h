#ifndef PXXZAPPLICATION_H
#define PXXZAPPLICATION_H

#include "ZApplication.h"

class KeyMsgReader;

// Velkor's application object. It starts the keypad chord watcher at once,
// shows the main widget on each QEvent::User the watcher posts, and ignores
// the platform's quick-quit and shutdown requests, so Velkor stays resident.
// Its destructor stops the watcher and gives it one second to end, always
// that long.
class PxXZApplication : public ZApplication
{
    Q_OBJECT

public:
    PxXZApplication(int& argc, char** argv);
    ~PxXZApplication() override;

    bool event(QEvent* e) override;

public slots:
    void slotQuickQuit() override;
    void slotShutdown() override;

private:
    KeyMsgReader* keyMsgReader = nullptr;
};

#endif
