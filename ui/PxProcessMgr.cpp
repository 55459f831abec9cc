#include "PxProcessMgr.h"

#include "AM_MainMenuInterface.h"
#include "PxApplication.h"
#include "PxApplicationList.h"
#include "RES_ICON_Reader.h"
#include "ZAppInfoArea.h"
#include "ZGlobal.h"
#include "ZListBox.h"
#include "ZMessageDlg.h"
#include "ZNavTabWidget.h"
#include "ZOptionsMenu.h"
#include "ZSettingItem.h"
#include "ZSingleSelectDlg.h"
#include "ZSoftKey.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>

namespace {

void fill(ZListBox* box, const QList<PxApplication*>& records)
{
    for (PxApplication* record : records) {
        auto* item = new ZSettingItem(box, QString());
        item->setPixmap(0, record->getIcon());
        item->appendSubItem(1, record->getName(), false);
        item->appendSubItem(1, QStringLiteral("PID: ") + QString::number(record->getPid()), false);
        box->insertItem(item, -1, true);
    }
}

// Back to the saved position, or the last entry when the list got shorter.
// A box that had no current entry starts at its first one.
void restore(ZListBox* box, int saved)
{
    int index = saved < 0 ? 0 : saved;
    if (index >= box->count())
        index = box->count() - 1;
    box->setCurrentItem(index);
}

// The pid on the row the user picked, or -1 for a row with no record.
int pidAt(const QList<PxApplication*>& records, int index)
{
    return index >= 0 && index < records.size() ? records.at(index)->getPid() : -1;
}

// The record to act on once the dialog has closed. Closing it re-activates
// the window, which rebuilds the lists, so the row may now show another
// process: follow the picked process by its pid, and leave it alone if it
// has gone.
PxApplication* picked(const QList<PxApplication*>& records, int index, int pid)
{
    if (pid < 0)
        return nullptr;
    if (index < records.size() && records.at(index)->getPid() == pid)
        return records.at(index);
    for (PxApplication* record : records)
        if (record->getPid() == pid)
            return record;
    return nullptr;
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

    widget_list_box->setFocus();
}

PxProcessMgr::~PxProcessMgr()
{
    PxApplicationList::clear();
}

// Each activation rebuilds the lists at once, unless a rebuild has just run
// and the events that came in meanwhile are still being handled: those
// activations share one more rebuild, made once they are all seen (a marker
// posted behind them). So a flood of raise()/hide() costs a rebuild per
// batch, not one each, and the last state shown is always fresh. A hidden
// window is not rebuilt (focus may come back to it while it is hidden).
namespace {
const QEvent::Type RebuildsSeen = QEvent::Type(QEvent::registerEventType());
} // namespace

bool PxProcessMgr::event(QEvent* e)
{
    if (e->type() == RebuildsSeen) {
        const bool again = refresh == RefreshDue && isVisible();
        refresh = RefreshIdle;
        if (again)
            refreshNow();
        return true;
    }
    if (e->type() == QEvent::WindowActivate && isVisible()) {
        if (refresh == RefreshIdle)
            refreshNow();
        else
            refresh = RefreshDue;
    }
    return ZKbMainWidget::event(e);
}

void PxProcessMgr::refreshNow()
{
    refreshList();
    refresh = RefreshSettling;
    QCoreApplication::postEvent(this, new QEvent(RebuildsSeen));
}

void PxProcessMgr::notifyMainMenu()
{
    AM_MainMenuInterface mainMenu;
    mainMenu.ShowMainMenu();
    hide();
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

void PxProcessMgr::refreshList()
{
    const int widgetIndex = widget_list_box->currentItem();
    const int taskIndex = task_list_box->currentItem();
    widget_list_box->clear();
    task_list_box->clear();

    PxApplicationList* list = PxApplicationList::getInstance();
    list->refresh();
    fill(widget_list_box, list->getWidgetList());
    fill(task_list_box, list->getTaskList());

    restore(widget_list_box, widgetIndex);
    restore(task_list_box, taskIndex);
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
    const int pid = pidAt(PxApplicationList::getInstance()->getWidgetList(), index);
    ZSingleSelectDlg dialog(tr("Select Action:"), QString(), nullptr, nullptr, true, {}, 0);
    dialog.addItemsList({tr("Switch"), tr("Kill"), tr("Force Kill")});
    if (dialog.exec() != 1)
        return;

    PxApplication* record = picked(PxApplicationList::getInstance()->getWidgetList(), index, pid);
    if (!record)
        return;
    switch (dialog.getCheckedItemIndex()) {
    case 0:
        record->raise();
        hide();
        break;
    case 1:
        record->kill();
        break;
    case 2:
        record->forseKill();
        break;
    default:
        break;
    }
}

void PxProcessMgr::taskListSelected(int index)
{
    const int pid = pidAt(PxApplicationList::getInstance()->getTaskList(), index);
    ZSingleSelectDlg dialog(tr("Select Action:"), QString(), nullptr, nullptr, true, {}, 0);
    dialog.addItemsList({tr("Force Kill")});
    if (dialog.exec() != 1)
        return;

    PxApplication* record = picked(PxApplicationList::getInstance()->getTaskList(), index, pid);
    if (record && dialog.getCheckedItemIndex() == 0)
        record->forseKill();
}
