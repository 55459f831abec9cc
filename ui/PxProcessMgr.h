#ifndef PXPROCESSMGR_H
#define PXPROCESSMGR_H

#include "ZKbMainWidget.h"

#include <QList>

#include <functional>
#include <memory>

class QTimer;
class ZListBox;
class ZNavTabWidget;

// Velkor's only window: two tabbed lists, the processes that own an
// application window (page 0) and all others (page 1), rebuilt from the live
// system every time the window becomes active. Picking an entry offers the
// actions for that process.
//
// A rebuild runs while the event loop goes on: its ps is read as it prints.
// A show starts one and maps the window once its ps runs, and nothing of the
// window is painted until its lists are whole; the activation that comes
// within it, or right after, joins it. Lists not rebuilt since the window was
// last hidden, and lists being rebuilt in view, are drawn dimmed under
// "Refreshing", and are never acted on: a pick made then waits for the
// rebuild and goes to the process the user had highlighted if that is still
// listed, and a choice made in an action dialog meanwhile waits for it too.
// Every rebuild ends with an event of the window's own (of the QEvent::User
// range) sent to itself, for a trace to see.
class PxProcessMgr : public ZKbMainWidget
{
    Q_OBJECT

public:
    explicit PxProcessMgr(QWidget* parent = nullptr);
    ~PxProcessMgr() override;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void setVisible(bool visible) override;

    // A show paints nothing until its lists are whole, or for this long at
    // most: a ps that takes longer shows them dimmed under "Refreshing".
    static constexpr int PaintHoldMs = 400;

    // Runs `then` once the lists are whole: at once, or when the rebuild
    // under way has ended.
    void whenListsWhole(std::function<void()> then);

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

    // The rebuild under way (null when none): what it needs until it ends.
    struct Rebuild;
    std::unique_ptr<Rebuild> rebuild;
    // One just ended and the events that came in meanwhile are being
    // handled; an activation or show among those, or during the rebuild,
    // asked for one more.
    bool settling = false;
    bool due = false;
    void listsRebuilt();
    void releaseLargeLists();

    // The rebuild of a show: still to come, after the one under way (and the
    // window became active meanwhile); under way (and the window became
    // active within it); or over and the activation is still to come.
    enum {
        NoShowRebuild,
        ShowDue,
        ShowDueActive,
        ShowComing,
        ShowComingActive,
        ShowRebuilt
    } showRebuild = NoShowRebuild;
    // The show's scan maps the window once its ps runs, and holds its
    // painting until the lists are whole, or for PaintHoldMs at most.
    bool mapWhenScanning = false;
    bool paintHeld = false;
    QTimer* paintHoldEnd = nullptr;
    void endPaintHold();
    // What waits for the lists to be whole, in the order it came.
    QList<std::function<void()>> waiting;
    void runWaiting();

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
    bool heldDuringRebuild(QObject* watched, QEvent* e);
    void takeUpHeldPick();
};

#endif
