#include "PxProcessMgr.h"

#include "AM_MainMenuInterface.h"
#include "PxApplication.h"
#include "PxApplicationList.h"
#include "RES_ICON_Reader.h"
#include "ZAppInfoArea.h"
#include "ZGlobal.h"
#include "ZListBox.h"
#include "ZListItem.h"
#include "ZMessageDlg.h"
#include "ZNavTabWidget.h"
#include "ZOptionsMenu.h"
#include "ZSettingItem.h"
#include "ZSingleSelectDlg.h"
#include "ZSoftKey.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <charconv>
#include <cstddef>

namespace {

// "PID: " and the process id, made in one allocation and written in place:
// the boxes get an entry for every process of a scan.
QString pidLine(int pid)
{
    static constexpr char prefix[] = "PID: ";
    char digits[12];
    const char* const end = std::to_chars(digits, digits + sizeof digits, pid).ptr;
    QString line(qsizetype(sizeof prefix - 1) + (end - digits), Qt::Uninitialized);
    QChar* out = line.data();
    for (const char* p = prefix; *p; ++p)
        *out++ = QLatin1Char(*p);
    for (const char* p = digits; p != end; ++p)
        *out++ = QLatin1Char(*p);
    return line;
}

void add(ZListBox* box, PxApplication* record)
{
    auto* item = new ZSettingItem(box, QString());
    item->setPixmap(0, record->getIcon());
    item->appendSubItem(1, record->getName(), false);
    item->appendSubItem(1, pidLine(record->getPid()), false);
    box->insertItem(item, -1, true);
}

// The entry a list box had current, kept across a rebuild of the lists: its
// row, and what tells its process apart from others.
struct Entry
{
    int row = -1;
    PxApplication::Process process{-1, -1};
    // Where a rebuild found that process again: its saved row if it is still
    // there, else the first row that stands for it; -1 while not found.
    int found = -1;

    // Looked at as each record of a rebuild joins its list, at `at`: the
    // process is looked up while ps prints its later lines, not after.
    void see(const PxApplication* record, int at)
    {
        if (record->getPid() != process.pid || found == row || (found >= 0 && at != row))
            return;
        if (record->standsFor(process))
            found = at;
    }
};

Entry entryAt(const QList<PxApplication*>& records, int row)
{
    Entry entry;
    entry.row = row;
    if (row >= 0 && row < records.size())
        entry.process = records.at(row)->getProcess();
    return entry;
}

// The row of the saved process among the records (its pid, not a newcomer
// given it since), or -1 when it has gone: as a rebuild finds it.
int rowOf(const QList<PxApplication*>& records, Entry saved)
{
    saved.found = -1;
    for (int row = 0; row < records.size() && saved.found != saved.row; ++row)
        saved.see(records.at(row), row);
    return saved.found;
}

// The highlight stays on its process while that is still listed, so that a
// quick Return acts on the process the user highlighted. Only when it has gone
// does the position count: the saved row, or the last entry when the list got
// shorter. A box that had no current entry starts at its first one.
void restore(ZListBox* box, const Entry& saved)
{
    int index = saved.found;
    if (index < 0) {
        index = saved.row < 0 ? 0 : saved.row;
        if (index >= box->count())
            index = box->count() - 1;
    }
    box->setCurrentItem(index);
}

// One choice of an action dialog: its label (translated in the window's
// context), what it does to the record, and whether the window then hides.
struct Action
{
    const char* label;
    void (PxApplication::*operation)();
    bool hides;
};

const Action widgetActions[] = {
    {QT_TRANSLATE_NOOP("PxProcessMgr", "Switch"), &PxApplication::raise, true},
    {QT_TRANSLATE_NOOP("PxProcessMgr", "Kill"), &PxApplication::kill, false},
    {QT_TRANSLATE_NOOP("PxProcessMgr", "Force Kill"), &PxApplication::forseKill, false},
};

const Action taskActions[] = {
    {QT_TRANSLATE_NOOP("PxProcessMgr", "Force Kill"), &PxApplication::forseKill, false},
};

using RecordList = QList<PxApplication*> (PxApplicationList::*)() const;

// Says that the chosen action was not carried out (under a title that says
// so) because its process has ended or is not the one listed, then rebuilds
// the lists so that the entry shows what runs now. Only the soft key closes
// the message (ZMessageDlg's warning type): the keys of a quick retry
// (Return, the joystick) are taken by it and cannot go on to the entry that
// has moved into the row.
void refuse(PxProcessMgr* window, const QString& name, int pid, PxApplication::Fate fate)
{
    const QString text = fate == PxApplication::Fate::Ended
        ? PxProcessMgr::tr("%1 (PID: %2) has ended.").arg(name).arg(pid)
        : PxProcessMgr::tr("%1 (PID: %2) has ended; a new process now has that number "
                           "and was left alone.")
              .arg(name)
              .arg(pid);
    ZMessageDlg message(PxProcessMgr::tr("Not done"), text, ZMessageDlg::TypeWarning, 0, nullptr,
                        nullptr, true, {});
    message.exec();
    // A hidden window rebuilds when it is shown again.
    if (window->isVisible())
        window->refreshList();
}

// Offers the actions for the entry picked at `index` and carries out the one
// chosen. Closing the dialog re-activates the window, which rebuilds the
// lists, so the row may by then show another process: the record is looked up
// again after the dialog, by its process. One that has gone, or that the
// scan cannot vouch for, is left alone, and the user is told.
template<std::size_t N>
void offerActions(PxProcessMgr* window, ZListBox* box, const Action (&actions)[N],
                  RecordList records, int index)
{
    PxApplicationList* list = PxApplicationList::getInstance();
    const QList<PxApplication*> listed = (list->*records)();
    const Entry entry = entryAt(listed, index);
    QString name;
    QString text;
    if (index >= 0 && index < listed.size()) {
        name = listed.at(index)->getName();
        text = name + QLatin1Char('\n') + pidLine(entry.process.pid);
    }
    ZSingleSelectDlg dialog(PxProcessMgr::tr("Select Action:"), text, nullptr, nullptr, true, {}, 0);
    QStringList labels;
    for (const Action& action : actions)
        labels.append(PxProcessMgr::tr(action.label));
    dialog.addItemsList(labels);
    // The entry acted on stays in view beside the dialog, wherever it is now
    // (or the row picked, once its process is no longer listed).
    dialog.keepClear(box->viewport(), [box, list, records, entry] {
        const int row = rowOf((list->*records)(), entry);
        ZListItem* item = box->item(row >= 0 ? row : entry.row);
        return item ? box->visualItemRect(item) : QRect();
    });
    if (dialog.exec() != 1)
        return;
    const int choice = dialog.getCheckedItemIndex();
    if (choice < 0 || choice >= int(N) || entry.process.pid <= 0)
        return;
    // Chosen while the lists are being rebuilt: carried out on their process
    // once they are whole.
    window->whenListsWhole([window, list, &actions, records, entry, name, choice] {
        const QList<PxApplication*> now = (list->*records)();
        const int row = rowOf(now, entry);
        PxApplication* record = row >= 0 ? now.at(row) : nullptr;
        const PxApplication::Fate fate = PxApplication::fateOf(record ? record->getProcess() : entry.process);
        if (!record || fate != PxApplication::Fate::Running) {
            refuse(window, name, entry.process.pid,
                   fate == PxApplication::Fate::Running ? PxApplication::Fate::NotListed : fate);
            return;
        }
        // Velkor stays resident (nothing would bring a killed one back): Kill
        // and Force Kill on itself put its window away, as far as it can go.
        if ((actions[choice].operation == &PxApplication::forseKill
             || actions[choice].operation == &PxApplication::kill)
            && record->getPid() == QCoreApplication::applicationPid()) {
            window->hide();
            return;
        }
        (record->*actions[choice].operation)();
        if (actions[choice].hides)
            window->hide();
    });
}

} // namespace

PxProcessMgr::PxProcessMgr(QWidget* parent)
    : ZKbMainWidget(parent, "PxProcessMgr", {})
{
    setMainWidgetTitle(tr("Velkor"));

    auto* infoArea = new ZAppInfoArea(this, nullptr, {}, 3);
    infoArea->setActArea(1);
    setAppInfoArea(infoArea);

    RES_ICON_Reader iconReader;
    QWidget* content = getContentWidget(true);

    tab_widget = new ZNavTabWidget(content, nullptr, 52);
    tab_widget->stopNextWhenKeyRepeat(false);
    tab_widget->setGeometry(ZGlobal::mapFromGlobalR(tab_widget, ZGlobal::getSubContentR()));

    widget_list_box = new ZListBox(QStringLiteral("%I48%M"), tab_widget, {}, 40);
    widget_list_box->setAutoExpandInNestMode(true);
    tab_widget->addTab(widget_list_box, QIcon(iconReader.getIcon("fm_memory_card_small.gif", true)),
                       QString());

    task_list_box = new ZListBox(QStringLiteral("%I48%M"), tab_widget, {}, 40);
    task_list_box->setAutoExpandInNestMode(true);
    tab_widget->addTab(task_list_box, QIcon(iconReader.getIcon("fm_unknown_small.gif", true)),
                       QString());

    auto* menu = new ZOptionsMenu(ZGlobal::getSubContentR(), this, nullptr, {}, 54);
    menu->insertItem(tr("Refresh"), nullptr, this, SLOT(refreshList()), true, false, false, -1, -1);
    menu->insertItem(tr("Return to Main Menu"), nullptr, this, SLOT(notifyMainMenu()), true, false,
                     false, -1, -1);
    menu->insertItem(tr("About"), nullptr, this, SLOT(about()), true, false, false, -1, -1);

    auto* softKey = new ZSoftKey("", this, this);
    softKey->setText(0, tr("Menu"), 0);
    softKey->setOptMenu(0, menu);
    softKey->setText(1, tr("Hide"), 0);
    softKey->setClickedSlot(1, this, SLOT(hide()));
    setSoftKey(softKey);

    connect(tab_widget, SIGNAL(currentChanged(QWidget*)), this, SLOT(setArea(QWidget*)));
    connect(widget_list_box, SIGNAL(selected(int)), this, SLOT(widgetListSelected(int)));
    connect(task_list_box, SIGNAL(selected(int)), this, SLOT(taskListSelected(int)));

    // Lists from a show now over, should they ever be on screen before the
    // rebuild: dimmed, under a caption that says they are being refreshed.
    auto* caption = new QLabel(tr("Refreshing…"), content);
    caption->setObjectName(QStringLiteral("PxRefreshing"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setAutoFillBackground(true);
    QPalette dim = caption->palette();
    QColor veil = dim.color(QPalette::Window);
    veil.setAlpha(200);
    dim.setColor(QPalette::Window, veil);
    caption->setPalette(dim);
    caption->setGeometry(tab_widget->geometry());
    caption->hide();
    refreshing = caption;
    paintHoldEnd = new QTimer(this);
    paintHoldEnd->setSingleShot(true);
    paintHoldEnd->setInterval(PaintHoldMs);
    connect(paintHoldEnd, &QTimer::timeout, this, [this] {
        setStale(true);
        endPaintHold();
    });
    for (ZListBox* box : {widget_list_box, task_list_box}) {
        box->installEventFilter(this);
        box->viewport()->installEventFilter(this);
    }

    widget_list_box->setFocus();
    // The info area names the page on view from the first show on.
    setArea(tab_widget->currentWidget());
}

PxProcessMgr::~PxProcessMgr()
{
    PxApplicationList::clear();
}

// The rebuild under way: the highlighted entry of each page as it began,
// looked for among the records as they come, and whether the show it was
// for is over.
struct PxProcessMgr::Rebuild
{
    Entry entries[2];
    bool outlived = false;
};

// Each activation rebuilds the lists at once, unless a rebuild is under way
// or has just ended and the events that came in meanwhile are still being
// handled: those activations share one more rebuild, made once they are all
// seen (a marker posted behind them). So a flood of raise()/hide() costs a
// rebuild per batch, not one each, and the last state shown is always fresh.
// A hidden window is not rebuilt (focus may come back to it while it is
// hidden). The activation that a show brings joins the rebuild that show made.
namespace {
const QEvent::Type RebuildsSeen = QEvent::Type(QEvent::registerEventType());
const QEvent::Type ListsRebuilt = QEvent::Type(QEvent::registerEventType());
} // namespace

bool PxProcessMgr::event(QEvent* e)
{
    if (e->type() == QEvent::Hide && !isVisible()) {
        // A rebuild under way ends on its own; its lists are then stale.
        if (rebuild)
            rebuild->outlived = true;
        else
            releaseLargeLists();
        setStale(true);
        showRebuild = NoShowRebuild;
        heldPage = -1;
    }
    if (e->type() == ListsRebuilt)
        return true;
    if (e->type() == RebuildsSeen) {
        const bool again = due && isVisible();
        settling = false;
        due = false;
        if (again) {
            // A show waiting for it makes it that show's rebuild.
            if (showRebuild == ShowDue)
                showRebuild = ShowComing;
            else if (showRebuild == ShowDueActive)
                showRebuild = ShowComingActive;
            refreshList();
        }
        return true;
    }
    // Once the window has lost the focus, its next activation comes by other
    // means than the show (the user coming back to it) and rebuilds.
    if (e->type() == QEvent::WindowDeactivate && showRebuild == ShowRebuilt)
        showRebuild = NoShowRebuild;
    if (e->type() == QEvent::WindowActivate && isVisible()) {
        if (showRebuild == ShowComing)
            showRebuild = ShowComingActive;
        else if (showRebuild == ShowDue)
            showRebuild = ShowDueActive;
        else if (showRebuild == ShowRebuilt)
            showRebuild = NoShowRebuild;
        else if (rebuild || settling)
            due = true;
        else
            refreshList();
    }
    return ZKbMainWidget::event(e);
}

// A show rebuilds at once: ps is started first and the window mapped while
// it runs, so that the window system maps the window and hands it the focus
// meanwhile, and the first frame on the screen shows the new lists. A show
// among a flood, or while a rebuild begun before it runs, waits for the one
// more rebuild it asks for; meanwhile the stale lists are drawn as such.
void PxProcessMgr::setVisible(bool visible)
{
    if (!visible || isVisible()) {
        ZKbMainWidget::setVisible(visible);
        return;
    }
    if (rebuild || settling) {
        due = true;
        showRebuild = ShowDue;
        ZKbMainWidget::setVisible(true);
        return;
    }
    showRebuild = ShowComing;
    mapWhenScanning = true;
    refreshList();
    // A rebuild that never got to its scan still shows the window.
    if (mapWhenScanning) {
        mapWhenScanning = false;
        ZKbMainWidget::setVisible(true);
    }
}

void PxProcessMgr::endPaintHold()
{
    paintHoldEnd->stop();
    if (!paintHeld)
        return;
    paintHeld = false;
    setUpdatesEnabled(true);
}

void PxProcessMgr::whenListsWhole(std::function<void()> then)
{
    if (!rebuild) {
        then();
        return;
    }
    waiting.append(std::move(then));
}

void PxProcessMgr::runWaiting()
{
    while (!rebuild && !waiting.isEmpty())
        waiting.takeFirst()();
}

bool PxProcessMgr::eventFilter(QObject* watched, QEvent* e)
{
    if (rebuild && heldDuringRebuild(watched, e))
        return true;
    // The fresh lists reach the user with the first paint of the page on view.
    if (e->type() == QEvent::Paint && unseen && !stale) {
        auto* box = qobject_cast<ZListBox*>(tab_widget->currentWidget());
        if (box && watched == box->viewport())
            unseen = false;
    }
    return ZKbMainWidget::eventFilter(watched, e);
}

// While the lists are being rebuilt their boxes hold only the entries made so
// far, which the user has not seen: keys that move or pick in them, and taps
// on them, are not theirs. Select is kept for the entry the user had
// highlighted, and taken up once the lists are whole.
bool PxProcessMgr::heldDuringRebuild(QObject* watched, QEvent* e)
{
    const int pageIndex = watched == widget_list_box || watched == widget_list_box->viewport() ? 0
        : watched == task_list_box || watched == task_list_box->viewport()                    ? 1
                                                                                               : -1;
    if (pageIndex < 0)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        break;
    default:
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(e);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (e->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
            const Entry& highlighted = rebuild->entries[pageIndex];
            heldPage = -1;
            if (highlighted.process.pid > 0) {
                heldPage = pageIndex;
                heldRow = highlighted.row;
                heldPid = highlighted.process.pid;
                heldSeenBefore = highlighted.process.seenBefore;
            }
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

void PxProcessMgr::setStale(bool on)
{
    stale = on;
    refreshing->setVisible(on);
    if (on)
        refreshing->raise();
}

// A pick reaches the entry the user saw: one made on stale lists waits for
// the rebuild, and one made after a rebuild but before its lists were on the
// screen is dropped on the entry that the highlight, its process gone, was
// put on by position: the user picked another process.
bool PxProcessMgr::takesPick(int pageIndex, int index)
{
    if (stale) {
        const PxApplicationList* list = PxApplicationList::getInstance();
        const QList<PxApplication*> records = pageIndex == 0 ? list->getWidgetList() : list->getTaskList();
        heldPage = -1;
        if (index >= 0 && index < records.size()) {
            heldPage = pageIndex;
            heldRow = index;
            heldPid = records.at(index)->getProcess().pid;
            heldSeenBefore = records.at(index)->getProcess().seenBefore;
        }
        return false;
    }
    return !unseen || index != movedTo[pageIndex];
}

// After a rebuild: a pick held meanwhile goes to its process if the rebuild
// listed it again (the highlight is on it), from the event loop, as a key's
// pick would; otherwise it is dropped.
void PxProcessMgr::takeUpHeldPick()
{
    if (heldPage < 0)
        return;
    const int pageIndex = heldPage;
    heldPage = -1;
    const PxApplicationList* list = PxApplicationList::getInstance();
    Entry held;
    held.row = heldRow;
    held.process = {heldPid, heldSeenBefore};
    const int row = rowOf(pageIndex == 0 ? list->getWidgetList() : list->getTaskList(), held);
    if (row < 0)
        return;
    QTimer::singleShot(0, this, [this, pageIndex, row] {
        if (!isVisible() || stale || rebuild)
            return;
        if (pageIndex == 0)
            offerActions(this, widget_list_box, widgetActions, &PxApplicationList::getWidgetList, row);
        else
            offerActions(this, task_list_box, taskActions, &PxApplicationList::getTaskList, row);
    });
}

// A hidden window keeps its lists as they were, up to many times a phone's
// process table. Larger ones (a ps gone wrong) go when it hides, with the
// memory they held: the next show rebuilds them anyway, and an open dialog
// finds its process again in that rebuild.
void PxProcessMgr::releaseLargeLists()
{
    const int mostKeptEntries = 10000;
    if (widget_list_box->count() + task_list_box->count() <= mostKeptEntries)
        return;
    widget_list_box->clear();
    task_list_box->clear();
    PxApplicationList::getInstance()->releaseRecords();
}

void PxProcessMgr::notifyMainMenu()
{
    AM_MainMenuInterface mainMenu;
    if (mainMenu.ShowMainMenu()) {
        hide();
        return;
    }
    // Hidden, Velkor would leave the user nothing to look at.
    ZMessageDlg message(tr("Return to Main Menu"), tr("The main menu is not running, so Velkor stays."),
                        ZMessageDlg::TypeWarning, 0, nullptr, nullptr, true, {});
    message.exec();
}

void PxProcessMgr::about()
{
    const QString text = tr("Velkor %1\n"
                            "Lists the running applications and tasks, and switches to, "
                            "closes or kills them.\n"
                            "Report problems to the Velkor maintainers: "
                            "https://velkor.invalid/issues")
                             .arg(QStringLiteral(VELKOR_VERSION));
    ZMessageDlg dialog(tr("About"), text, 2, 0, nullptr, nullptr, true, {});
    dialog.exec();
}

// Rebuilds the lists now, or once the rebuild under way has ended.
void PxProcessMgr::refreshList()
{
    if (rebuild) {
        due = true;
        return;
    }
    // Until now each box and its list are in step: entry i shows record i.
    PxApplicationList* list = PxApplicationList::getInstance();
    rebuild = std::make_unique<Rebuild>();
    rebuild->entries[0] = entryAt(list->getWidgetList(), widget_list_box->currentItem());
    rebuild->entries[1] = entryAt(list->getTaskList(), task_list_box->currentItem());
    // The boxes are emptied and filled while ps runs, each entry as soon as
    // its record is made, and the highlighted processes are looked for as
    // their records come: the user waits for ps, not for the boxes.
    list->startRefresh({[this] {
                            widget_list_box->clear();
                            task_list_box->clear();
                            if (mapWhenScanning) {
                                mapWhenScanning = false;
                                paintHeld = true;
                                setUpdatesEnabled(false);
                                paintHoldEnd->start();
                                ZKbMainWidget::setVisible(true);
                            } else if (isVisible()) {
                                setStale(true);
                            }
                        },
                        [this](PxApplication* record) {
                            const int pageIndex = record->hasWidget() ? 0 : 1;
                            ZListBox* box = pageIndex == 0 ? widget_list_box : task_list_box;
                            const int row = box->count();
                            add(box, record);
                            rebuild->entries[pageIndex].see(record, row);
                        },
                        [this] { listsRebuilt(); }});
}

void PxProcessMgr::listsRebuilt()
{
    const std::unique_ptr<Rebuild> done = std::move(rebuild);
    restore(widget_list_box, done->entries[0]);
    restore(task_list_box, done->entries[1]);
    movedTo[0] = done->entries[0].found >= 0 ? -1 : widget_list_box->currentItem();
    movedTo[1] = done->entries[1].found >= 0 ? -1 : task_list_box->currentItem();
    unseen = true;
    if (showRebuild == ShowComing)
        showRebuild = ShowRebuilt;
    else if (showRebuild == ShowComingActive)
        showRebuild = NoShowRebuild;
    // Lists of a show that ended meanwhile stay stale; a show since then has
    // asked for one more rebuild.
    if (!done->outlived) {
        setStale(false);
        takeUpHeldPick();
    }
    endPaintHold();
    if (!isVisible())
        releaseLargeLists();
    settling = true;
    QCoreApplication::postEvent(this, new QEvent(RebuildsSeen));
    if (!waiting.isEmpty())
        QTimer::singleShot(0, this, &PxProcessMgr::runWaiting);
    QEvent rebuilt(ListsRebuilt);
    QCoreApplication::sendEvent(this, &rebuilt);
}

void PxProcessMgr::setArea(QWidget*)
{
    ZAppInfoArea* infoArea = getAppInfoArea();
    if (!infoArea)
        return;
    infoArea->removeArea(1);
    QString caption;
    switch (tab_widget->currentPageIndex()) {
    case 0:
        caption = tr("Windows Application");
        break;
    case 1:
        caption = tr("Task");
        break;
    default:
        caption = tr("Unknown");
        break;
    }
    infoArea->appendText(1, caption, QString());
}

void PxProcessMgr::widgetListSelected(int index)
{
    if (!takesPick(0, index))
        return;
    offerActions(this, widget_list_box, widgetActions, &PxApplicationList::getWidgetList, index);
}

void PxProcessMgr::taskListSelected(int index)
{
    if (!takesPick(1, index))
        return;
    offerActions(this, task_list_box, taskActions, &PxApplicationList::getTaskList, index);
}
