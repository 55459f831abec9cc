#ifndef PXPROCESSMGR_H
#define PXPROCESSMGR_H

#include "ZKbMainWidget.h"

class ZListBox;
class ZNavTabWidget;

// Velkor's only window: two tabbed lists, the processes that own an
// application window (page 0) and all others (page 1), rebuilt from the live
// system every time the window becomes active. Picking an entry offers the
// actions for that process.
//
// A show rebuilds the lists as it maps the window (mapped once the scan's ps
// runs), before anything of it is painted; the activation that follows joins
// that rebuild. Lists not rebuilt since the window was last hidden are drawn
// dimmed under "Refreshing", and are never acted on: a pick made then waits for the rebuild and goes to its
// process if that is still listed. Every rebuild ends with an event of the
// window's own (of the QEvent::User range) sent to itself, for a trace to see.
class PxProcessMgr : public ZKbMainWidget
{
    Q_OBJECT

public:
    explicit PxProcessMgr(QWidget* parent = nullptr);
    ~PxProcessMgr() override;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void setVisible(bool visible) override;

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

    // The rebuild of a show: the show is under way (and the window became
    // active within it), or its rebuild ran and the activation is still to come.
    enum { NoShowRebuild, ShowComing, ShowComingActive, ShowRebuilt } showRebuild = NoShowRebuild;
    // The show's scan maps the window once its ps runs.
    bool mapWhenScanning = false;

    // What the screen may show of the lists: stale (from a show now over)
    // until the next rebuild; then unseen until the current page has painted.
    QWidget* refreshing = nullptr;
    bool stale = false;
    bool unseen = false;
    // Per page: the row the rebuild put the highlight on by position, its
    // process gone (-1 when it found that process again).
    int movedTo[2] = {-1, -1};
    // A pick made while stale: its page and process, taken up after the rebuild.
    int heldPage = -1;
    int heldRow = -1;
    int heldPid = 0;
    qint64 heldSeenBefore = -1;
    void setStale(bool on);
    bool takesPick(int pageIndex, int index);
    void takeUpHeldPick();
};

#endif
