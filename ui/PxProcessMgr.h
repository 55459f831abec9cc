#ifndef PXPROCESSMGR_H
#define PXPROCESSMGR_H

#include "ZKbMainWidget.h"

class ZListBox;
class ZNavTabWidget;

// Velkor's only window: two tabbed lists, the processes that own an
// application window (page 0) and all others (page 1), rebuilt from the live
// system every time the window becomes active. Picking an entry offers the
// actions for that process.
class PxProcessMgr : public ZKbMainWidget
{
    Q_OBJECT

public:
    explicit PxProcessMgr(QWidget* parent = nullptr);
    ~PxProcessMgr() override;

    bool event(QEvent* e) override;

public slots:
    void notifyMainMenu();
    void about();
    void refreshList();
    void setArea(QWidget* page);
    void widgetListSelected(int index);
    void taskListSelected(int index);

private:
    ZNavTabWidget* tab_widget;
    ZListBox* widget_list_box;
    ZListBox* task_list_box;

    // Activation rebuilds: idle; one just ran and what came in meanwhile is
    // being handled; and an activation among that asked for one more.
    enum { RefreshIdle, RefreshSettling, RefreshDue } refresh = RefreshIdle;
    void refreshNow();
    void releaseLargeLists();
};

#endif
