// Mouse input through the window system's path, as a person's taps come:
// double-clicks are made from the timing of presses, and a modal dialog
// blocks the window under it.
#define QTEST_QPA_MOUSE_HANDLING

#include "PxApplication.h"
#include "PxApplicationList.h"
#include "PxProcessMgr.h"
#include "QCopChannel.h"
#include "HeldChannels.h"
#include "RegistryPhone.h"
#include "ZAppInfoArea.h"
#include "ZApplication.h"
#include "ZListBox.h"
#include "ZListItem.h"
#include "ZMessageDlg.h"
#include "ZNavTabWidget.h"
#include "ZOptionsMenu.h"
#include "ZSingleSelectDlg.h"
#include "ZSoftKey.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Answers the next dialog that opens, from inside its exec(), and notes what
// it showed.
class DialogAnswer : public QObject
{
public:
    explicit DialogAnswer(std::function<void(ZDialog*)> answer)
        : answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }

    int shown = 0;
    QString title;
    QStringList items;
    QString text;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<ZDialog*>(watched);
        if (!dialog || event->type() != QEvent::Show)
            return false;
        ++shown;
        title = dialog->title();
        if (auto* select = qobject_cast<ZSingleSelectDlg*>(dialog)) {
            items = select->getItemsList();
            text = dialog->findChild<QLabel*>(QStringLiteral("ZDialogText"))->text();
        }
        if (auto* message = qobject_cast<ZMessageDlg*>(dialog))
            text = message->text();
        QTimer::singleShot(0, dialog, [this, dialog] { answer(dialog); });
        return false;
    }

private:
    std::function<void(ZDialog*)> answer;
};

void press(QWidget* widget, Qt::Key key)
{
    QTest::keyClick(widget->focusWidget() ? widget->focusWidget() : widget, key);
}

// Moves the check down `row` times and confirms, as a user would.
std::function<void(ZDialog*)> choose(int row)
{
    return [row](ZDialog* dialog) {
        for (int i = 0; i < row; ++i)
            press(dialog, Qt::Key_Down);
        press(dialog, Qt::Key_Return);
    };
}

void cancel(ZDialog* dialog)
{
    press(dialog, Qt::Key_Escape);
}

QByteArray psOutput(const QList<qint64>& pids, const QByteArray& command = "/usr/bin/task")
{
    QByteArray out = "UID          PID    PPID  C STIME TTY          TIME CMD\n";
    for (qint64 pid : pids)
        out += "ezx " + QByteArray::number(pid) + " 1 0 05:00 ? 00:00:00 " + command + "\n";
    return out;
}

QList<qint64> range(qint64 first, int count)
{
    QList<qint64> pids;
    for (int i = 0; i < count; ++i)
        pids.append(first + i);
    return pids;
}

// The messages that reached `channel` so far. A marker sent last comes in
// after everything sent before it, so waiting for it sees them all.
QList<QByteArray> messagesOn(QCopChannel* channel, QSignalSpy& spy)
{
    QCopChannel::send(channel->channel(), "marker()");
    QList<QByteArray> messages;
    QDeadlineTimer deadline(10000);
    while (messages.isEmpty() || messages.constLast() != "marker()") {
        if (spy.isEmpty() && !spy.wait(qMax<qint64>(1, deadline.remainingTime())))
            break;
        while (!spy.isEmpty())
            messages.append(spy.takeFirst().at(0).toByteArray());
    }
    if (!messages.isEmpty() && messages.constLast() == "marker()")
        messages.removeLast();
    else
        messages.append("(marker lost)");
    return messages;
}

QStringList lines(ZListBox* box, int row)
{
    return box->item(row)->data(ZListItem::LinesRole).toStringList();
}

// Counts the paints of a widget.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// Keeps the window from being told it is active: a window manager that
// leaves the focus where it is, or one that hands it over late.
struct NoActivation : QObject
{
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::WindowActivate; }
};

// `sleep 1000` children of the test, for the actions to kill; whatever still
// runs at the end is ended.
class Sleepers
{
public:
    explicit Sleepers(int count)
    {
        for (int i = 0; i < count; ++i) {
            tasks.push_back(std::make_unique<QProcess>());
            tasks.back()->start(QStringLiteral("sleep"), {QStringLiteral("1000")});
        }
    }

    ~Sleepers()
    {
        for (const auto& task : tasks)
            if (task->state() != QProcess::NotRunning) {
                task->kill();
                task->waitForFinished();
            }
    }

    // Started, and old enough that a scan from now on counts them as listed.
    bool started() const
    {
        for (const auto& task : tasks) {
            if (!task->waitForStarted())
                return false;
            TestPhone::waitUntilScannable(task->processId());
        }
        return true;
    }

    QList<qint64> pids() const
    {
        QList<qint64> out;
        for (const auto& task : tasks)
            out.append(task->processId());
        return out;
    }

    // Whether the one at `index` runs now: not ended, not a zombie. A kill
    // the test should not see has been sent by the time this is asked (the
    // shell's kill returns once the signal is sent), and SIGKILL leaves no
    // process running.
    bool running(int index) const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(tasks.at(index)->processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
    }

    // Waits for the one at `killed` to die by a signal; every other one runs on.
    bool onlyKilled(int killed) const
    {
        // With the event loop running: an action chosen while the lists
        // were being rebuilt is carried out once they are whole.
        QProcess& victim = *tasks.at(killed);
        if (!QTest::qWaitFor([&] { return victim.state() == QProcess::NotRunning; }, 10000)
            || victim.exitStatus() != QProcess::CrashExit)
            return false;
        for (const auto& task : tasks)
            if (task.get() != &victim && task->state() != QProcess::Running)
                return false;
        return true;
    }

private:
    std::vector<std::unique_ptr<QProcess>> tasks;
};

} // namespace

class tst_PxProcessMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void activationFillsPages();
    void pidLinesOfAnyPid();
    void positionRestore_data();
    void positionRestore();
    void captionsReplaceEachOther();
    void hideOnlyHides();
    void showingAgainRefreshes();
    void optionsMenu();
    void about();
    void mainMenuNotRunning();
    void longNameElided();
    void actionChoices_data();
    void actionChoices();
    void widgetActions_data();
    void widgetActions();
    void forceKillTask();
    void pickedProcessFollowedAcrossRefresh();
    void currentFollowsProcess_data();
    void currentFollowsProcess();
    void quickReturnsActOnTheHighlightedProcess();
    void dialogGoesWithWindow_data();
    void dialogGoesWithWindow();
    void largeListsGoWhileHidden();
    void dialogBackWithFreshLists_data();
    void dialogBackWithFreshLists();
    void quickTapsDoNotReachDialog_data();
    void quickTapsDoNotReachDialog();
    void f2ClosesOptionsMenu();
    void menuSoftKeys_data();
    void menuSoftKeys();
    void quickKeysDoNotReachMenu();
    void softKeyHalves_data();
    void softKeyHalves();
    void pidReusedWhileDialogOpen();
    void heldOrRepeatedSelect_data();
    void heldOrRepeatedSelect();
    void endedProcessSaysSo_data();
    void endedProcessSaysSo();
    void ownForceKillOnlyHides_data();
    void ownForceKillOnlyHides();
    void pickedEntryStaysInView_data();
    void pickedEntryStaysInView();
    void showRebuildsAtOnce();
    void pickDuringShowScan_data();
    void pickDuringShowScan();
    void staleListsShownAsSuch_data();
    void staleListsShownAsSuch();
    void heldPickForgottenOnHide();
    void staleShowRebuiltWithoutActivation();
    void pickDuringShowScanOnApplications_data();
    void pickDuringShowScanOnApplications();
    void comesDuringRebuild_data();
    void comesDuringRebuild();
    void keysDuringRebuild();
    void waitingShowJoinedByItsActivation();
    void slowScanShownAsRefreshing();

private:
    // Processes of their own at these pids hold their channels; false
    // where they cannot have them (no pid namespace of our own).
    bool registerApplications(const QList<qint64>& pids);
    void showWindow();
    void rebuild();
    int hiddenDuringShowRebuild();
    void showTasks(const QList<qint64>& pids, int current);
    ZListBox* page(int index) const;
    void pickHeldThroughShow(int pageIndex, const QList<qint64>& pids, const QList<int>& after, int acted);
    ZSoftKey* softKeys() const { return window->getSoftKey(); }

    std::unique_ptr<RegistryPhone> phone;
    std::unique_ptr<PxProcessMgr> window;
    std::unique_ptr<HeldChannels> applications;
};

void tst_PxProcessMgr::initTestCase()
{
    // Keys and taps reach a dialog at once here; the tests of the guards
    // against quick ones set an interval of their own.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
}

void tst_PxProcessMgr::init()
{
    phone = std::make_unique<RegistryPhone>();
    phone->setPsOutput(psOutput({}));
    applications = std::make_unique<HeldChannels>();
    window = std::make_unique<PxProcessMgr>();
}

void tst_PxProcessMgr::cleanup()
{
    window.reset();
    applications.reset();
    phone.reset();
}

bool tst_PxProcessMgr::registerApplications(const QList<qint64>& pids)
{
    if (!applications->holdAll(pids))
        return false;
    for (qint64 pid : pids) {
        if (applications->real(pid) != pid)
            return false;
    }
    return true;
}

void tst_PxProcessMgr::showWindow()
{
    // A user's show comes after the event loop has seen what was posted
    // before (a rebuild coalesces only activations that pile up behind one).
    QCoreApplication::sendPostedEvents();
    window->show();
    // Not qWaitForWindowActive(): it also counts a popup of the window as active.
    QTRY_COMPARE(QApplication::activeWindow(), window.get());
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing());
    // Settled: what the rebuild's end posted has been seen.
    QCoreApplication::sendPostedEvents();
}

// The window hidden while the rebuild of a show runs, its ps held from now
// on: the next show waits for one more rebuild. How many times ps has run,
// the held one counted (0 when it did not run).
int tst_PxProcessMgr::hiddenDuringShowRebuild()
{
    window->hide();
    phone->holdPs(true);
    const int runs = phone->psRuns() + 1;
    window->show();
    const bool ran = QTest::qWaitFor([&] { return phone->psRuns() == runs; }, 5000);
    window->hide();
    return ran ? runs : 0;
}

// The lists rebuilt, whole.
void tst_PxProcessMgr::rebuild()
{
    window->refreshList();
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing());
}

// Page 1 on view with the sleepers listed, the entry at `current` highlighted.
void tst_PxProcessMgr::showTasks(const QList<qint64>& pids, int current)
{
    phone->setPsOutput(psOutput(pids, "/bin/sleep 1000"));
    showWindow();
    press(window.get(), Qt::Key_Right);
    page(1)->setCurrentItem(current);
}

ZListBox* tst_PxProcessMgr::page(int index) const
{
    return qobject_cast<ZListBox*>(window->findChild<ZNavTabWidget*>()->widget(index));
}

void tst_PxProcessMgr::construction()
{
    QCOMPARE(window->getMainWidgetTitle(), QStringLiteral("Velkor"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Velkor"));
    auto* tabs = window->findChild<ZNavTabWidget*>();
    QCOMPARE(tabs->count(), 2);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(tabs->tabText(i).isEmpty());
        QVERIFY(!tabs->tabIcon(i).isNull());
        QCOMPARE(page(i)->count(), 0); // nothing is scanned before the window is shown
    }
    QCOMPARE(softKeys()->text(ZSoftKey::LEFT), QStringLiteral("Menu"));
    QCOMPARE(softKeys()->text(ZSoftKey::RIGHT), QStringLiteral("Hide"));
    QCOMPARE(softKeys()->getOptMenu(ZSoftKey::LEFT)->itemTexts(),
             QStringList({"Refresh", "Return to Main Menu", "About"}));

    // The first show names page 0 already, and the focus is on it.
    showWindow();
    QCOMPARE(tabs->currentPageIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), page(0));
    QCOMPARE(window->getAppInfoArea()->getText(1), QStringLiteral("Windows Application"));
}

void tst_PxProcessMgr::pidLinesOfAnyPid()
{
    // Lines a broken ps might print are listed all the same, with their PID column.
    phone->setPsOutput("UID PID\n"
                       "ezx 0 1 0 05:00 ? 00:00:00 /bin/a\n"
                       "ezx -7 1 0 05:00 ? 00:00:00 /bin/b\n"
                       "ezx 2147483647 1 0 05:00 ? 00:00:00 /bin/c\n"
                       "ezx -2147483648 1 0 05:00 ? 00:00:00 /bin/d\n");
    showWindow();
    const QList<QStringList> expected = {{"a", "PID: 0"}, {"b", "PID: -7"}, {"c", "PID: 2147483647"},
                                         {"d", "PID: -2147483648"}};
    QCOMPARE(page(1)->count(), expected.size());
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(lines(page(1), row), expected.at(row));
}

void tst_PxProcessMgr::activationFillsPages()
{
    phone->installRegistries();
    phone->setPsOutput(TestPhone::fixture("ps/phone.txt"));
    if (!registerApplications({300, 301, 302, 303, 305}))
        QSKIP("needs a pid namespace of its own");
    showWindow();

    const QList<QStringList> widgets = {
        {"Card Viewer", "PID: 300"}, {"Phone Copy", "PID: 301"}, {"Calendar", "PID: 302"},
        {"Messages", "PID: 303"}, {"Settings", "PID: 305"}};
    const QList<QStringList> tasks = {{"init", "PID: 1"}, {"[kthreadd]", "PID: 2"},
                                      {"windowsserver", "PID: 101"}, {"phone", "PID: 102"},
                                      {"sleep", "PID: 304"}};
    const QList<PxApplication*> records[2] = {PxApplicationList::getInstance()->getWidgetList(),
                                              PxApplicationList::getInstance()->getTaskList()};
    const QList<QStringList> expected[2] = {widgets, tasks};
    for (int p = 0; p < 2; ++p) {
        ZListBox* box = page(p);
        QCOMPARE(box->count(), expected[p].size());
        for (int row = 0; row < box->count(); ++row) {
            QCOMPARE(lines(box, row), expected[p].at(row));
            const QPixmap icon = box->item(row)->getPixmap(0);
            QVERIFY(!icon.isNull());
            QCOMPARE(icon.cacheKey(), records[p].at(row)->getIcon().cacheKey());
        }
        QCOMPARE(box->currentItem(), 0);
    }

    // Another refresh rebuilds the boxes instead of adding to them.
    rebuild();
    QCOMPARE(page(0)->count(), widgets.size());
    QCOMPARE(page(1)->count(), tasks.size());

    // Every new activation rescans.
    window->hide();
    phone->setPsOutput(psOutput({600}));
    showWindow();
    QCOMPARE(page(0)->count(), 0);
    QCOMPARE(page(1)->count(), 1);
}

void tst_PxProcessMgr::positionRestore_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("expected");

    QTest::newRow("same length keeps the position") << 5 << 2 << 5 << 2;
    QTest::newRow("longer list keeps the position") << 3 << 1 << 6 << 1;
    QTest::newRow("shorter list: the last entry") << 5 << 4 << 2 << 1;
    QTest::newRow("empty list: none") << 5 << 2 << 0 << -1;
    QTest::newRow("no current entry: the first") << 5 << -1 << 5 << 0;
    QTest::newRow("no current entry, still empty") << 0 << -1 << 0 << -1;
    QTest::newRow("was empty, now filled") << 0 << -1 << 3 << 0;
}

void tst_PxProcessMgr::positionRestore()
{
    QFETCH(int, before);
    QFETCH(int, current);
    QFETCH(int, after);
    QFETCH(int, expected);

    // Applications at 500.., plain tasks at 600..; the first entries go away
    // between the scans, so a position, not a process, is kept.
    if (!registerApplications(range(500, 10)))
        QSKIP("needs a pid namespace of its own");
    phone->setPsOutput(psOutput(range(500, before) + range(600, before)));
    rebuild();
    for (int p = 0; p < 2; ++p) {
        QCOMPARE(page(p)->count(), before);
        page(p)->setCurrentItem(current);
        QCOMPARE(page(p)->currentItem(), current);
    }

    phone->setPsOutput(psOutput(range(510 - after, after) + range(610 - after, after)));
    rebuild();
    for (int p = 0; p < 2; ++p) {
        QCOMPARE(page(p)->count(), after);
        QCOMPARE(page(p)->currentItem(), expected);
        if (expected >= 0)
            QCOMPARE(lines(page(p), expected).value(1),
                     "PID: " + QString::number((p == 0 ? 510 : 610) - after + expected));
    }
}

void tst_PxProcessMgr::captionsReplaceEachOther()
{
    phone->setPsOutput(psOutput(range(600, 2)));
    showWindow();
    ZAppInfoArea* info = window->getAppInfoArea();
    const struct {
        Qt::Key key;
        int page;
        const char* caption;
    } steps[] = {{Qt::Key_Right, 1, "Task"},
                 {Qt::Key_Right, 0, "Windows Application"},
                 {Qt::Key_Left, 1, "Task"},
                 {Qt::Key_Left, 0, "Windows Application"}};
    for (const auto& step : steps) {
        press(window.get(), step.key);
        QCOMPARE(window->findChild<ZNavTabWidget*>()->currentPageIndex(), step.page);
        QCOMPARE(info->getText(1), QString::fromLatin1(step.caption));
        QCOMPARE(QApplication::focusWidget(), page(step.page));
    }
}

void tst_PxProcessMgr::hideOnlyHides()
{
    if (!registerApplications({500, 501}))
        QSKIP("needs a pid namespace of its own");
    phone->setPsOutput(psOutput({500, 501, 600}));
    showWindow();
    page(0)->setCurrentItem(1);

    press(window.get(), Qt::Key_F2);
    QVERIFY(!window->isVisible());
    QCOMPARE(page(0)->count(), 2);
    QCOMPARE(page(0)->currentItem(), 1);
    QCOMPARE(page(1)->count(), 1);
    QCOMPARE(lines(page(1), 0), QStringList({"task", "PID: 600"}));
    QCOMPARE(applications->messagesTo(500), QList<QByteArray>());
}

void tst_PxProcessMgr::showingAgainRefreshes()
{
    // Focus can come back to the window while it is hidden (a popup closing
    // hands it back); showing the window must still rebuild its lists.
    phone->setPsOutput(psOutput({600}));
    showWindow();
    window->hide();
    QApplication::setActiveWindow(window.get());
    phone->setPsOutput(psOutput({600, 601}));
    const int before = page(1)->count();
    window->show();
    QTRY_COMPARE(page(1)->count(), 2);
    QCOMPARE(before, 1);
}

void tst_PxProcessMgr::optionsMenu()
{
    QCopChannel mainMenu("EZX/AM");
    QSignalSpy requests(&mainMenu, &QCopChannel::received);
    phone->setPsOutput(psOutput(range(600, 2)));
    showWindow();
    ZOptionsMenu* menu = softKeys()->getOptMenu(ZSoftKey::LEFT);

    // Every opening starts on the first item, whatever was current last time.
    for (int opening = 0; opening < 4; ++opening) {
        press(window.get(), Qt::Key_F1);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->activeAction(), menu->actions().value(0));
        for (int i = 0; i < opening; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
    }

    // "Refresh" rebuilds the lists from the system as it is now.
    phone->setPsOutput(psOutput(range(600, 4)));
    press(window.get(), Qt::Key_F1);
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_COMPARE(page(1)->count(), 4);
    QVERIFY(window->isVisible());
    QCOMPARE(requests.count(), 0);

    // "Return to Main Menu" asks for the main menu, then hides the window.
    press(window.get(), Qt::Key_F1);
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_COMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).toByteArray(), QByteArray("ShowMainMenu()"));
    QVERIFY(!window->isVisible());
    QCOMPARE(page(1)->count(), 4);

    // The program is still there: showing the window again rebuilds it.
    phone->setPsOutput(psOutput(range(600, 1)));
    showWindow();
    QCOMPARE(page(1)->count(), 1);
}

void tst_PxProcessMgr::about()
{
    showWindow();
    DialogAnswer answer([](ZDialog* dialog) { press(dialog, Qt::Key_Return); });
    press(window.get(), Qt::Key_F1);
    ZOptionsMenu* menu = softKeys()->getOptMenu(ZSoftKey::LEFT);
    QTRY_VERIFY(menu->isVisible());
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_COMPARE(answer.shown, 1);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QCOMPARE(answer.title, QStringLiteral("About"));
    const QStringList text = answer.text.split(QLatin1Char('\n'));
    QCOMPARE(text.size(), 3);
    QCOMPARE(text.at(0), QStringLiteral("Velkor " VELKOR_VERSION));
    QVERIFY(!text.at(1).isEmpty());
    QVERIFY(text.at(2).contains(QLatin1String("https://")));
    QVERIFY(window->isVisible());
}

void tst_PxProcessMgr::mainMenuNotRunning()
{
    // Nobody holds the main menu's channel: "Return to Main Menu" says so
    // and Velkor stays, rather than hiding into nothing.
    showWindow();
    DialogAnswer answer([](ZDialog* dialog) { press(dialog, Qt::Key_F1); });
    ZOptionsMenu* menu = softKeys()->getOptMenu(ZSoftKey::LEFT);
    press(window.get(), Qt::Key_F1);
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_COMPARE(answer.shown, 1);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(answer.title, QStringLiteral("Return to Main Menu"));
    QCOMPARE(answer.text, QStringLiteral("The main menu is not running, so Velkor stays."));
    QVERIFY(window->isVisible());
}

void tst_PxProcessMgr::longNameElided()
{
    // A name without spaces too long for the dialog's line is cut short with
    // "…", as its list row is, instead of running off the dialog's edge.
    const QString name(80, QLatin1Char('x'));
    Sleepers tasks(1);
    QVERIFY(tasks.started());
    phone->setPsOutput(psOutput(tasks.pids(), "/usr/bin/" + name.toLatin1()));
    showWindow();
    press(window.get(), Qt::Key_Right);
    QString shown;
    int fits = -1;
    DialogAnswer answer([&](ZDialog* dialog) {
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("ZDialogText"));
        shown = label->text();
        fits = label->contentsRect().width()
            - label->fontMetrics().horizontalAdvance(shown.section(QLatin1Char('\n'), 0, 0));
        cancel(dialog);
    });
    press(window.get(), Qt::Key_Return);
    QCOMPARE(answer.shown, 1);
    QVERIFY2(shown.startsWith(QStringLiteral("xxx")) && shown.section(QLatin1Char('\n'), 0, 0).endsWith(QChar(0x2026)),
             qPrintable(shown));
    QVERIFY(fits >= 0);
    QCOMPARE(shown.section(QLatin1Char('\n'), 1), "PID: " + QString::number(tasks.pids().at(0)));
}

void tst_PxProcessMgr::actionChoices_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<QStringList>("choices");

    QTest::newRow("applications") << 0 << QStringList({"Switch", "Kill", "Force Kill"});
    QTest::newRow("tasks") << 1 << QStringList({"Force Kill"});
}

void tst_PxProcessMgr::actionChoices()
{
    QFETCH(int, pageIndex);
    QFETCH(QStringList, choices);

    if (!registerApplications({500, 501}))
        QSKIP("needs a pid namespace of its own");
    QProcess task;
    task.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    QVERIFY(task.waitForStarted());
    phone->setPsOutput(psOutput({500, 501, task.processId()}, "/bin/sleep 1000"));
    showWindow();
    if (pageIndex == 1)
        press(window.get(), Qt::Key_Right);

    // Cancelling does nothing: no message, no kill, the window stays.
    DialogAnswer answer(cancel);
    press(window.get(), Qt::Key_Return);
    QCOMPARE(answer.shown, 1);
    QCOMPARE(answer.title, QStringLiteral("Select Action:"));
    QCOMPARE(answer.items, choices);
    // Below the title: the process it acts on.
    const qint64 picked = pageIndex == 0 ? 500 : task.processId();
    QCOMPARE(answer.text, QStringLiteral("sleep\nPID: %1").arg(picked));
    QVERIFY(window->isVisible());
    QCOMPARE(applications->messagesTo(500), QList<QByteArray>());
    QCOMPARE(task.state(), QProcess::Running);
    QCOMPARE(page(pageIndex)->count(), pageIndex == 0 ? 2 : 1);

    task.kill();
    task.waitForFinished();
}

void tst_PxProcessMgr::widgetActions_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("hides");
    QTest::addColumn<bool>("self");

    // Rows of the fixture's page 0: 300 Card Viewer ... 303 Messages (icon
    // click). `self`: the row picked is this test process, which then sees
    // the message's data too; else an application of its own (Kill on
    // Velkor's own entry only hides it).
    QTest::newRow("Switch") << 2 << 0 << QByteArray("raise()") << true << true;
    QTest::newRow("Switch to an icon-click application") << 3 << 0 << QByteArray("clickAppIcon()")
                                                          << true << true;
    QTest::newRow("Kill") << 2 << 1 << QByteArray("quichQuit()") << false << false;
}

void tst_PxProcessMgr::widgetActions()
{
    QFETCH(int, row);
    QFETCH(int, choice);
    QFETCH(QByteArray, message);
    QFETCH(bool, hides);
    QFETCH(bool, self);

    // Only the process a record stands for is messaged, and only on a
    // channel it holds itself.
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
    QList<qint64> pids{300, 301, 302, 303, 305};
    const QByteArray picked = QByteArray::number(pids.at(row));
    QByteArray table = TestPhone::fixture("ps/phone.txt");
    if (self) {
        pids[row] = ownPid.toLongLong();
        table.replace(' ' + picked + ' ', ' ' + ownPid + ' ');
    }
    phone->installRegistries();
    phone->setPsOutput(table);
    // This process stands for itself.
    const auto own = TestPhone::holdApplicationChannel(QCoreApplication::applicationPid());
    if (!registerApplications(self ? QList<qint64>(pids).mid(0, row) + pids.mid(row + 1) : pids))
        QSKIP("needs a pid namespace of its own");
    showWindow();
    QSignalSpy received(own.get(), &QCopChannel::received);

    page(0)->setCurrentItem(row);
    DialogAnswer answer(choose(choice));
    press(window.get(), Qt::Key_Return);
    QCOMPARE(answer.shown, 1);

    if (self) {
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray(4, '\0'));
        QCOMPARE(messagesOn(own.get(), received), QList<QByteArray>{message});
    } else {
        QCOMPARE(applications->messagesTo(pids.at(row)), QList<QByteArray>{message});
        QCOMPARE(messagesOn(own.get(), received), QList<QByteArray>());
    }
    QCOMPARE(window->isVisible(), !hides);
    QCOMPARE(applications->messagesTo(pids.at(row == 2 ? 3 : 2)), QList<QByteArray>());
}

void tst_PxProcessMgr::forceKillTask()
{
    // Two children of ours: the one picked dies, its neighbour lives.
    Sleepers tasks(2);
    QVERIFY(tasks.started());
    showTasks(tasks.pids(), 1);

    DialogAnswer answer(choose(0));
    press(window.get(), Qt::Key_Return);
    QCOMPARE(answer.shown, 1);
    QVERIFY(tasks.onlyKilled(1));
    QVERIFY(window->isVisible());
}

void tst_PxProcessMgr::pickedProcessFollowedAcrossRefresh()
{
    // The user picks B; A exits and the lists are rebuilt before the action
    // runs (the window becomes active again as the dialog closes), so B's row
    // now shows C. B must die, not C.
    Sleepers tasks(3);
    QVERIFY(tasks.started());
    const QList<qint64> pids = tasks.pids();
    showTasks(pids, 1);

    // The choice, made while that rebuild runs, waits for its lists.
    DialogAnswer answer([&](ZDialog* dialog) {
        phone->setPsOutput(psOutput(pids.mid(1), "/bin/sleep 1000"));
        phone->holdPs(true);
        window->refreshList();
        choose(0)(dialog);
    });
    auto letGo = qScopeGuard([this] { phone->holdPs(false); });
    press(window.get(), Qt::Key_Return);
    QTest::qWait(50);
    QVERIFY(tasks.running(0) && tasks.running(1) && tasks.running(2));
    phone->holdPs(false);
    QVERIFY(tasks.onlyKilled(1));
    QCOMPARE(answer.shown, 1);
}

void tst_PxProcessMgr::currentFollowsProcess_data()
{
    QTest::addColumn<QList<qint64>>("before");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<qint64>>("after");
    QTest::addColumn<int>("expected");

    QTest::newRow("one above gone") << QList<qint64>{0, 1, 2, 3} << 2 << QList<qint64>{0, 2, 3} << 1;
    QTest::newRow("two above gone, list shorter") << QList<qint64>{0, 1, 2, 3} << 2 << QList<qint64>{2} << 0;
    QTest::newRow("one above added") << QList<qint64>{0, 1, 2} << 1 << QList<qint64>{5, 0, 1, 2} << 2;
    QTest::newRow("moved to the end") << QList<qint64>{0, 1, 2} << 0 << QList<qint64>{1, 2, 6, 0} << 3;
    // Gone: the position rule.
    QTest::newRow("gone: same position") << QList<qint64>{0, 1, 2, 3} << 1 << QList<qint64>{0, 2, 3} << 1;
    QTest::newRow("gone: the last entry") << QList<qint64>{0, 1, 2, 3} << 3 << QList<qint64>{0, 1} << 1;
}

void tst_PxProcessMgr::currentFollowsProcess()
{
    QFETCH(QList<qint64>, before);
    QFETCH(int, current);
    QFETCH(QList<qint64>, after);
    QFETCH(int, expected);

    // Live processes, since the highlight follows a process only while it
    // runs: the same offsets on both pages, applications (processes holding
    // their own channels) in the first half.
    const int offsets = 7;
    QList<qint64> live;
    for (int i = 0; i < offsets; ++i)
        live << applications->hold(900000 + 2 * i);
    QVERIFY(!live.contains(0));
    Sleepers processes(offsets);
    QVERIFY(processes.started());
    live += processes.pids();
    const auto pidAt = [&](int p, qint64 offset) { return live.at(p * offsets + int(offset)); };
    const auto scan = [&](const QList<qint64>& at) {
        QList<qint64> pids;
        for (int p = 0; p < 2; ++p)
            for (qint64 offset : at)
                pids << pidAt(p, offset);
        return psOutput(pids);
    };
    phone->setPsOutput(scan(before));
    rebuild();
    for (int p = 0; p < 2; ++p)
        page(p)->setCurrentItem(current);

    phone->setPsOutput(scan(after));
    rebuild();
    for (int p = 0; p < 2; ++p) {
        QCOMPARE(page(p)->currentItem(), expected);
        const qint64 shown = pidAt(p, after.at(expected));
        QCOMPARE(lines(page(p), expected).value(1), "PID: " + QString::number(shown));
    }
}

void tst_PxProcessMgr::quickReturnsActOnTheHighlightedProcess()
{
    // "precious" is highlighted, the process above it ends, the window comes
    // up again: Return, Return must kill "precious", not its new neighbour.
    Sleepers tasks(3);
    QVERIFY(tasks.started());
    const QList<qint64> pids = tasks.pids();
    showTasks(pids, 1);
    window->hide();

    phone->setPsOutput(psOutput(pids.mid(1), "/bin/sleep 1000"));
    showWindow();
    DialogAnswer answer(choose(0));
    press(window.get(), Qt::Key_Return);
    QCOMPARE(answer.shown, 1);
    QVERIFY(tasks.onlyKilled(1));
}

void tst_PxProcessMgr::dialogGoesWithWindow_data()
{
    QTest::addColumn<bool>("about");
    QTest::addColumn<bool>("later");

    QTest::newRow("action dialog") << false << false;
    QTest::newRow("About") << true << false;
    // Shown again only once the dialog's own event loop has ended.
    QTest::newRow("action dialog, shown later") << false << true;
    QTest::newRow("About, shown later") << true << true;
}

void tst_PxProcessMgr::dialogGoesWithWindow()
{
    QFETCH(bool, about);
    QFETCH(bool, later);

    // A hide() while a dialog is open takes the dialog away with the window;
    // showing the window brings it back, still waiting for its answer.
    if (!registerApplications({500}))
        QSKIP("needs a pid namespace of its own");
    phone->setPsOutput(psOutput({500}));
    showWindow();
    bool hiddenWithWindow = false;
    bool backWithWindow = false;
    int shows = 0;
    DialogAnswer answer([&](ZDialog* dialog) {
        if (++shows == 1) {
            window->hide();
            hiddenWithWindow = !dialog->isVisible() && !QApplication::activeModalWidget();
            if (!hiddenWithWindow) {
                cancel(dialog);
                return;
            }
            if (later)
                QTimer::singleShot(0, window.get(), [&] { window->show(); });
            else
                window->show();
            return;
        }
        backWithWindow = dialog->isVisible() && window->isVisible();
        cancel(dialog);
    });
    if (about)
        window->about();
    else
        press(window.get(), Qt::Key_Return);

    QVERIFY(hiddenWithWindow);
    QVERIFY(backWithWindow);
    QCOMPARE(answer.shown, 2);
    QVERIFY(window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(applications->messagesTo(500), QList<QByteArray>());
}

void tst_PxProcessMgr::largeListsGoWhileHidden()
{
    // Lists far longer than a phone's process table are let go while the
    // window is hidden; the action dialog, hidden with it, comes back with
    // fresh lists and still acts on the process it was opened for.
    Sleepers tasks(2);
    QVERIFY(tasks.started());
    QByteArray table = psOutput(tasks.pids(), "/bin/sleep 1000");
    for (int i = 0; i < 10000; ++i) // above any pid of this namespace: nothing runs there
        table += "ezx " + QByteArray::number(100000 + i) + " 1 0 05:00 ? 00:00:00 /usr/bin/task\n";
    showTasks({}, -1);
    phone->setPsOutput(table);
    rebuild();
    page(1)->setCurrentItem(1);

    bool emptied = false;
    int shows = 0;
    DialogAnswer answer([&](ZDialog* dialog) {
        if (++shows == 1) {
            window->hide();
            emptied = page(0)->count() == 0 && page(1)->count() == 0;
            window->show();
            return;
        }
        choose(0)(dialog);
    });
    press(window.get(), Qt::Key_Return);
    QVERIFY(emptied);
    QCOMPARE(answer.shown, 2);
    QVERIFY(tasks.onlyKilled(1));
    QCOMPARE(page(1)->count(), 10002);
}

void tst_PxProcessMgr::dialogBackWithFreshLists_data()
{
    QTest::addColumn<bool>("refusal");

    QTest::newRow("action dialog") << false;
    QTest::newRow("refusal message") << true;
}

void tst_PxProcessMgr::dialogBackWithFreshLists()
{
    QFETCH(bool, refusal);

    // Velkor is hidden with a dialog open, a listed process ends meanwhile,
    // and the window comes back: its lists are rebuilt although the dialog
    // still waits, and the dialog still acts on its own process only.
    Sleepers tasks(3);
    QVERIFY(tasks.started());
    const QList<qint64> pids = tasks.pids();
    showTasks(pids, refusal ? 0 : 1);
    int shows = 0;
    int listedWhenBack = -1;
    DialogAnswer answer([&](ZDialog* dialog) {
        ++shows;
        const bool message = qobject_cast<ZMessageDlg*>(dialog);
        if (refusal && !message) {
            // The picked process ends before its action is confirmed.
            QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-9"), QString::number(pids.at(0))});
            tasks.onlyKilled(0);
            phone->setPsOutput(psOutput(pids.mid(1), "/bin/sleep 1000"));
            choose(0)(dialog);
            return;
        }
        if (message != refusal)
            return;
        if (dialog->property("back").isNull()) {
            dialog->setProperty("back", true);
            window->hide();
            phone->setPsOutput(psOutput(refusal ? pids.mid(2) : pids.mid(1), "/bin/sleep 1000"));
            window->show();
            return;
        }
        QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing() && page(1)->count() != (refusal ? 2 : 3));
        listedWhenBack = page(1)->count();
        if (refusal)
            press(dialog, Qt::Key_F1);
        else
            choose(0)(dialog);
    });
    press(window.get(), Qt::Key_Return);
    QCOMPARE(listedWhenBack, refusal ? 1 : 2);
    QCOMPARE(shows, refusal ? 3 : 2);
    if (refusal) {
        QVERIFY(tasks.running(1));
        QVERIFY(tasks.running(2));
    } else {
        QVERIFY(tasks.onlyKilled(1));
    }
    QVERIFY(window->isVisible());
}

void tst_PxProcessMgr::quickTapsDoNotReachDialog_data()
{
    QTest::addColumn<bool>("doubleTap");

    QTest::newRow("two taps") << false;
    QTest::newRow("a double tap") << true;
}

void tst_PxProcessMgr::quickTapsDoNotReachDialog()
{
    QFETCH(bool, doubleTap);

    // Quick taps on an entry: the second opens the dialog under the finger;
    // the ones after it must not choose or confirm anything in it.
    if (!registerApplications({500, 501, 502}))
        QSKIP("needs a pid namespace of its own");
    phone->setPsOutput(psOutput({500, 501, 502}));
    showWindow();
    ZListBox* box = page(0);
    const QPoint entry = box->visualItemRect(box->item(2)).center();

    // A long interval, so that a slow machine still taps within it; shortened
    // below to let the deliberate tap through without waiting.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int platformInterval = hints->mouseDoubleClickInterval();
    const auto restoreInterval = qScopeGuard([&] { hints->setMouseDoubleClickInterval(platformInterval); });
    hints->setMouseDoubleClickInterval(5000);
    int checkedAfterTaps = -1;
    bool openAfterTaps = false;
    bool laterTapTaken = false;
    DialogAnswer answer([&](ZDialog* dialog) {
        auto* list = dialog->findChild<ZListBox*>();
        const QPoint kill = list->visualItemRect(list->item(1)).center();
        if (doubleTap) {
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, kill);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, kill);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, kill);
        }
        checkedAfterTaps = static_cast<ZSingleSelectDlg*>(dialog)->getCheckedItemIndex();
        openAfterTaps = dialog->isVisible();
        if (!openAfterTaps)
            return;
        // Once the interval has passed, a deliberate tap is taken.
        hints->setMouseDoubleClickInterval(50);
        laterTapTaken = QTest::qWaitFor(
            [&] {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, kill);
                return list->currentItem() == 1;
            },
            5000);
        cancel(dialog);
    });
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, entry);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, entry);

    QCOMPARE(answer.shown, 1);
    QVERIFY(openAfterTaps);
    QCOMPARE(checkedAfterTaps, 0);
    QVERIFY(laterTapTaken);
    QVERIFY(window->isVisible());
    QCOMPARE(applications->messagesTo(502), QList<QByteArray>());
}

void tst_PxProcessMgr::f2ClosesOptionsMenu()
{
    showWindow();
    ZOptionsMenu* menu = softKeys()->getOptMenu(ZSoftKey::LEFT);
    press(window.get(), Qt::Key_F1);
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_F2);
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(window->isVisible());
}

void tst_PxProcessMgr::menuSoftKeys_data()
{
    QTest::addColumn<bool>("tap");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("chooses");

    QTest::newRow("F1") << false << int(ZSoftKey::LEFT) << true;
    QTest::newRow("F2") << false << int(ZSoftKey::RIGHT) << false;
    QTest::newRow("left soft key tapped") << true << int(ZSoftKey::LEFT) << true;
    QTest::newRow("right soft key tapped") << true << int(ZSoftKey::RIGHT) << false;
}

void tst_PxProcessMgr::menuSoftKeys()
{
    QFETCH(bool, tap);
    QFETCH(int, key);
    QFETCH(bool, chooses);

    // While the menu is open the soft keys say what they do there, and do
    // it: the left one chooses the current item (Refresh), the right one
    // backs out. Closed, the bar reads as before.
    phone->setPsOutput(psOutput(range(600, 1)));
    showWindow();
    ZOptionsMenu* menu = softKeys()->getOptMenu(ZSoftKey::LEFT);
    press(window.get(), Qt::Key_F1);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(softKeys()->text(ZSoftKey::LEFT), QStringLiteral("Select"));
    QCOMPARE(softKeys()->text(ZSoftKey::RIGHT), QStringLiteral("Back"));
    phone->setPsOutput(psOutput(range(600, 3)));
    if (tap) {
        QWidget* button = softKeys()->findChild<QWidget*>(
            key == ZSoftKey::LEFT ? QStringLiteral("ZSoftKeyLeft") : QStringLiteral("ZSoftKeyRight"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    } else {
        QTest::keyClick(menu, key == ZSoftKey::LEFT ? Qt::Key_F1 : Qt::Key_F2);
    }
    QTRY_VERIFY(!menu->isVisible());
    if (chooses)
        QTRY_COMPARE(page(1)->count(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(page(1)->count(), chooses ? 3 : 1);
    QVERIFY(window->isVisible());
    QCOMPARE(softKeys()->text(ZSoftKey::LEFT), QStringLiteral("Menu"));
    QCOMPARE(softKeys()->text(ZSoftKey::RIGHT), QStringLiteral("Hide"));
}

void tst_PxProcessMgr::quickKeysDoNotReachMenu()
{
    // Menu, then Return at once (a soft key pressed twice, a hurried hand):
    // the menu has just appeared and takes neither; later it takes Return.
    phone->setPsOutput(psOutput(range(600, 1)));
    showWindow();
    ZOptionsMenu* menu = softKeys()->getOptMenu(ZSoftKey::LEFT);
    QStyleHints* hints = QGuiApplication::styleHints();
    const auto restoreInterval = qScopeGuard([&] { hints->setMouseDoubleClickInterval(0); });
    hints->setMouseDoubleClickInterval(5000);
    press(window.get(), Qt::Key_F1);
    QTRY_VERIFY(menu->isVisible());
    phone->setPsOutput(psOutput(range(600, 3)));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->activeAction(), menu->actions().value(0));
    QCOMPARE(page(1)->count(), 1);

    hints->setMouseDoubleClickInterval(0);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_COMPARE(page(1)->count(), 3);
}

void tst_PxProcessMgr::softKeyHalves_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("opensMenu");

    QTest::newRow("left edge") << 4 << true;
    QTest::newRow("middle of the left half") << 90 << true;
    QTest::newRow("left of the middle") << 116 << true;
    QTest::newRow("right of the middle") << 124 << false;
    QTest::newRow("right edge") << 236 << false;
}

void tst_PxProcessMgr::softKeyHalves()
{
    QFETCH(int, x);
    QFETCH(bool, opensMenu);

    // Each key is its whole half of the bar: Menu on the left, Hide on the right.
    showWindow();
    ZSoftKey* bar = softKeys();
    QWidget* target = bar->childAt(x, bar->height() / 2);
    if (!target)
        target = bar;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(bar, QPoint(x, bar->height() / 2)));
    ZOptionsMenu* menu = bar->getOptMenu(ZSoftKey::LEFT);
    if (opensMenu) {
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(window->isVisible());
        menu->hide();
    } else {
        QVERIFY(!window->isVisible());
        QVERIFY(!menu->isVisible());
    }
}

// The picked process ends and its pid goes to a new process while the dialog
// is open; the lists are rebuilt as it closes, so the row shows the newcomer
// under the picked pid. The newcomer must live.
void tst_PxProcessMgr::pidReusedWhileDialogOpen()
{
    if (qEnvironmentVariable("VELKOR_PID_NAMESPACE") != QLatin1String("1"))
        QSKIP("needs a pid namespace of its own");
    QProcess old;
    old.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    QVERIFY(old.waitForStarted());
    TestPhone::waitUntilScannable(old.processId());
    const qint64 pid = old.processId();
    phone->setPsOutput(psOutput({pid}, "/bin/sleep 1000"));
    showWindow();
    press(window.get(), Qt::Key_Right);
    page(1)->setCurrentItem(0);

    // cat answers on stdin: it shows that the newcomer still lives.
    QProcess newcomer;
    DialogAnswer answer([&](ZDialog* dialog) {
        if (qobject_cast<ZMessageDlg*>(dialog)) {
            press(dialog, Qt::Key_F1);
            return;
        }
        old.kill();
        old.waitForFinished();
        if (TestPhone::giveNextPid(pid))
            newcomer.start(QStringLiteral("cat"), QStringList());
        if (newcomer.waitForStarted())
            TestPhone::waitUntilScannable(newcomer.processId());
        window->refreshList();
        choose(0)(dialog);
    });
    press(window.get(), Qt::Key_Return);
    // The user is told that the process at that pid is not the one listed.
    QTRY_COMPARE(answer.shown, 2);
    QCOMPARE(answer.title, QStringLiteral("Not done"));
    QCOMPARE(answer.text,
             QStringLiteral("sleep (PID: %1) has ended; a new process now has that number and was left alone.")
                 .arg(pid));
    QCOMPARE(newcomer.processId(), pid);
    newcomer.write("alive\n");
    QVERIFY(newcomer.waitForReadyRead(10000));
    QCOMPARE(newcomer.readAll(), QByteArray("alive\n"));
    newcomer.kill();
    newcomer.waitForFinished();
}

void tst_PxProcessMgr::heldOrRepeatedSelect_data()
{
    QTest::addColumn<QString>("keys");

    // What reaches the dialog after the Return that opened it: "r" a release,
    // "p" a press, "a" an autorepeated press and release.
    QTest::newRow("held, repeats marked") << "aaaar";
    QTest::newRow("held, repeats as fresh presses") << "rprprprp";
    QTest::newRow("pressed twice") << "rp";
    QTest::newRow("pressed three times") << "rprpr";
}

void tst_PxProcessMgr::heldOrRepeatedSelect()
{
    QFETCH(QString, keys);

    // The Return that opened the dialog, held or pressed again, must not
    // confirm "Force Kill" in it: only a press made after the dialog appeared.
    Sleepers tasks(2);
    QVERIFY(tasks.started());
    showTasks(tasks.pids(), 0);
    QStyleHints* hints = QGuiApplication::styleHints();
    const auto restoreInterval = qScopeGuard([&] { hints->setMouseDoubleClickInterval(0); });
    hints->setMouseDoubleClickInterval(5000);
    bool openAfterKeys = false;
    bool laterKeyTaken = false;
    DialogAnswer answer([&](ZDialog* dialog) {
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        for (const QChar k : keys) {
            if (k == QLatin1Char('a')) {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
                QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(target, &up);
                QApplication::sendEvent(target, &down);
            } else {
                QTest::sendKeyEvent(k == QLatin1Char('p') ? QTest::Press : QTest::Release, target,
                                    Qt::Key_Return, QString(), {});
            }
        }
        openAfterKeys = dialog->isVisible();
        if (!openAfterKeys)
            return;
        // Once the interval has passed (here: shortened to none), a
        // deliberate key is taken.
        hints->setMouseDoubleClickInterval(0);
        cancel(dialog);
        laterKeyTaken = !dialog->isVisible();
    });
    QTest::sendKeyEvent(QTest::Press, page(1), Qt::Key_Return, QString(), {});
    QCOMPARE(answer.shown, 1);
    QVERIFY(openAfterKeys);
    QVERIFY(laterKeyTaken);
    QVERIFY(tasks.running(0));
    QVERIFY(tasks.running(1));
    QCOMPARE(page(1)->count(), 2);
}

void tst_PxProcessMgr::endedProcessSaysSo_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<int>("choice");

    QTest::newRow("Force Kill on page 1") << 1 << 0;
    QTest::newRow("Kill on page 0") << 0 << 1;
    QTest::newRow("Force Kill on page 0") << 0 << 2;
}

void tst_PxProcessMgr::endedProcessSaysSo()
{
    QFETCH(int, pageIndex);
    QFETCH(int, choice);

    // The picked process ends while its dialog is open: the action says so,
    // takes the keys of a hurried retry, and the lists then show what runs.
    // On page 0 the processes hold their own channels, as applications do.
    Sleepers tasks(pageIndex == 0 ? 0 : 2);
    QVERIFY(tasks.started());
    const QList<qint64> pids = pageIndex == 0 ? QList<qint64>{500, 501} : tasks.pids();
    if (pageIndex == 0 && !registerApplications(pids))
        QSKIP("no pid namespace of our own: the channels' holders cannot get the listed pids");
    const auto running = [&](int i) { return ::kill(pid_t(pids.at(i)), 0) == 0; };
    phone->setPsOutput(psOutput(pids, "/bin/sleep 1000"));
    showWindow();
    if (pageIndex == 1)
        press(window.get(), Qt::Key_Right);
    page(pageIndex)->setCurrentItem(0);

    bool messageTookRetry = false;
    DialogAnswer answer([&](ZDialog* dialog) {
        if (!qobject_cast<ZMessageDlg*>(dialog)) {
            QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-9"), QString::number(pids.at(0))});
            if (pageIndex == 0)
                QTRY_VERIFY(!running(0));
            else
                tasks.onlyKilled(0);
            phone->setPsOutput(psOutput(pids.mid(1), "/bin/sleep 1000"));
            choose(choice)(dialog);
            return;
        }
        // The same keys again: open, move to the choice, confirm; and the
        // right soft key, which the message leaves blank.
        press(dialog, Qt::Key_Return);
        for (int i = 0; i < choice; ++i)
            press(dialog, Qt::Key_Down);
        press(dialog, Qt::Key_Return);
        press(dialog, Qt::Key_F2);
        messageTookRetry = dialog->isVisible();
        press(dialog, Qt::Key_F1);
    });
    press(window.get(), Qt::Key_Return);

    QCOMPARE(answer.shown, 2);
    QCOMPARE(answer.title, QStringLiteral("Not done"));
    QCOMPARE(answer.text, QStringLiteral("sleep (PID: %1) has ended.").arg(pids.at(0)));
    QVERIFY(messageTookRetry);
    QVERIFY(!QApplication::activeModalWidget());
    // Rebuilt: the entry has gone, its neighbour is listed and still runs.
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing());
    QCOMPARE(page(pageIndex)->count(), 1);
    QCOMPARE(lines(page(pageIndex), 0).value(1), "PID: " + QString::number(pids.at(1)));
    QVERIFY(running(1));
    QVERIFY(window->isVisible());
}

void tst_PxProcessMgr::ownForceKillOnlyHides_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<int>("choice");

    QTest::newRow("page 0") << 0 << 2;
    QTest::newRow("page 1") << 1 << 0;
    QTest::newRow("Kill, page 0") << 0 << 1;
}

void tst_PxProcessMgr::ownForceKillOnlyHides()
{
    QFETCH(int, pageIndex);
    QFETCH(int, choice);

    // This test process plays Velkor: Force Kill on its own entry would end
    // it for good, and Kill would do nothing to see. Both only hide the window.
    const qint64 self = QCoreApplication::applicationPid();
    std::unique_ptr<QCopChannel> own;
    if (pageIndex == 0)
        own = std::make_unique<QCopChannel>(ZApplication::applicationChannel(self));
    phone->setPsOutput(psOutput({self}, "/usr/bin/velkor"));
    showWindow();
    if (pageIndex == 1)
        press(window.get(), Qt::Key_Right);
    QCOMPARE(page(pageIndex)->count(), 1);
    DialogAnswer answer(choose(choice));
    press(window.get(), Qt::Key_Return);
    QCOMPARE(answer.shown, 1);
    QVERIFY(!window->isVisible());
    QCOMPARE(page(pageIndex)->count(), 1);
}

void tst_PxProcessMgr::pickedEntryStaysInView_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("visibleRow");

    // Each row in view of a list longer than the screen, and of lists that
    // fit it (nothing to scroll).
    for (int row = 0; row < 5; ++row)
        QTest::addRow("12 entries, visible row %d", row) << 12 << row;
    for (int entries = 3; entries <= 5; ++entries)
        for (int row = 0; row < entries; ++row)
            QTest::addRow("%d entries, row %d", entries, row) << entries << row;
}

void tst_PxProcessMgr::pickedEntryStaysInView()
{
    QFETCH(int, entries);
    QFETCH(int, visibleRow);

    // The dialog must not cover the entry it acts on: all of it stays in
    // view, on the screen and in its list.
    registerApplications(range(500, entries));
    phone->setPsOutput(psOutput(range(500, entries)));
    showWindow();
    ZListBox* box = page(0);
    int row = 0;
    while (row < box->count() && !box->viewport()->rect().contains(box->visualItemRect(box->item(row))))
        ++row;
    row += visibleRow;
    if (row >= box->count() || !box->viewport()->rect().contains(box->visualItemRect(box->item(row))))
        QSKIP("fewer rows in view");
    box->setCurrentItem(row);
    QRect entry;
    QRect dialogAt;
    bool inList = false;
    DialogAnswer answer([&](ZDialog* dialog) {
        const QRect at = box->visualItemRect(box->item(row));
        inList = box->viewport()->rect().contains(at);
        entry = QRect(box->viewport()->mapToGlobal(at.topLeft()), at.size());
        dialogAt = dialog->frameGeometry();
        cancel(dialog);
    });
    press(window.get(), Qt::Key_Return);
    QCOMPARE(answer.shown, 1);
    QVERIFY(!entry.isEmpty());
    const QString where = QStringLiteral("entry %1..%2, dialog %3..%4")
                              .arg(entry.top()).arg(entry.bottom()).arg(dialogAt.top()).arg(dialogAt.bottom());
    QVERIFY2(inList, qPrintable(where));
    QVERIFY2(!dialogAt.intersects(entry), qPrintable(where));
    QVERIFY(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(dialogAt));
}

// The show rebuilds as it maps the window, not once the window manager has
// made it active; the activation that follows joins that rebuild, and one by
// other means (the user coming back to the window) rebuilds again.
void tst_PxProcessMgr::showRebuildsAtOnce()
{
    phone->setPsOutput(psOutput({600}));
    showWindow();
    window->hide();
    phone->setPsOutput(psOutput({600, 601}));
    const int before = phone->psRuns();
    window->show();
    QVERIFY(PxApplicationList::getInstance()->isRefreshing());
    QTRY_COMPARE(page(1)->count(), 2);
    QTRY_COMPARE(QApplication::activeWindow(), window.get());
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing());
    QTest::qWait(50);
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing());
    QCOMPARE(phone->psRuns(), before + 1);

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    QCOMPARE(phone->psRuns(), before + 1);
    phone->setPsOutput(psOutput({600, 601, 602}));
    QApplication::setActiveWindow(window.get());
    QTRY_COMPARE(phone->psRuns(), before + 2);
    QTRY_COMPARE(page(1)->count(), 3);
}

void tst_PxProcessMgr::pickDuringShowScan_data()
{
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("acted");

    // Of three sleepers, 0 and 1 are listed and 1 highlighted as the window
    // hides; the rows give the sleepers the next scan lists.
    QTest::newRow("highlighted process still listed, at another row") << QList<int>{2, 0, 1} << 1;
    QTest::newRow("highlighted process gone: dropped") << QList<int>{0, 2} << -1;
}

// Select pressed while the show's scan runs (queued behind it) acts on the
// process the user had highlighted, if the fresh lists still hold it: never
// on the entry that has moved into its row.
void tst_PxProcessMgr::pickDuringShowScan()
{
    QFETCH(QList<int>, after);
    QFETCH(int, acted);

    Sleepers tasks(3);
    QVERIFY(tasks.started());
    const QList<qint64> pids = tasks.pids();
    showTasks(pids.mid(0, 2), 1);
    pickHeldThroughShow(1, pids, after, acted);
}

void tst_PxProcessMgr::staleListsShownAsSuch_data()
{
    pickDuringShowScan_data();
}

// A show while the rebuild of an earlier one runs waits for one more: until
// then the lists are dimmed under "Refreshing", and a pick made on them waits
// for the rebuild and goes to the highlighted process if still listed.
void tst_PxProcessMgr::staleListsShownAsSuch()
{
    QFETCH(QList<int>, after);
    QFETCH(int, acted);

    Sleepers tasks(3);
    QVERIFY(tasks.started());
    const QList<qint64> pids = tasks.pids();
    showTasks(pids.mid(0, 2), 1);
    auto* caption = window->findChild<QLabel*>(QStringLiteral("PxRefreshing"));
    QVERIFY(caption);
    QVERIFY(!caption->isVisible());
    // A show rebuilds; the next one, while that rebuild runs, waits.
    const int before = hiddenDuringShowRebuild();
    QVERIFY(before > 0);
    QList<qint64> listed;
    for (int i : after)
        listed.append(pids.at(i));
    phone->setPsOutput(psOutput(listed, "/bin/sleep 1000"));
    window->show();
    QCOMPARE(phone->psRuns(), before);
    QVERIFY(caption->isVisible());
    QCOMPARE(caption->text(), QStringLiteral("Refreshing…"));
    QVERIFY(caption->geometry().contains(page(1)->geometry()));

    DialogAnswer answer(cancel);
    press(window.get(), Qt::Key_Return);
    QCOMPARE(answer.shown, 0);
    phone->holdPs(false);
    QTRY_COMPARE(phone->psRuns(), before + 1);
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing() && !caption->isVisible());
    QCOMPARE(page(1)->count(), listed.size());
    if (acted < 0) {
        QCoreApplication::sendPostedEvents();
        QCOMPARE(answer.shown, 0);
        return;
    }
    QTRY_COMPARE(answer.shown, 1);
    QVERIFY2(answer.text.endsWith("PID: " + QString::number(pids.at(acted))), qPrintable(answer.text));
}

// A pick held on stale lists belongs to that show: hidden before the rebuild,
// the window forgets it, and the next show opens nothing by itself.
void tst_PxProcessMgr::heldPickForgottenOnHide()
{
    Sleepers tasks(2);
    QVERIFY(tasks.started());
    const QList<qint64> pids = tasks.pids();
    showTasks(pids, 1);
    const int before = hiddenDuringShowRebuild();
    QVERIFY(before > 0);
    window->show();
    QCOMPARE(phone->psRuns(), before);
    DialogAnswer answer(cancel);
    press(window.get(), Qt::Key_Return);
    window->hide();
    window->show();
    phone->holdPs(false);
    QTRY_COMPARE(phone->psRuns(), before + 1);
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing());
    QCOMPARE(page(1)->count(), 2);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(answer.shown, 0);
}

// A show among a flood is rebuilt by the flood's rebuild even when no
// activation follows it (a window manager that leaves the focus where it is):
// the stale lists never stay on the screen.
void tst_PxProcessMgr::staleShowRebuiltWithoutActivation()
{
    Sleepers tasks(3);
    QVERIFY(tasks.started());
    const QList<qint64> pids = tasks.pids();
    showTasks(pids.mid(0, 2), 1);
    auto* caption = window->findChild<QLabel*>(QStringLiteral("PxRefreshing"));
    QVERIFY(caption);
    NoActivation noActivation;
    window->installEventFilter(&noActivation);
    const int before = hiddenDuringShowRebuild();
    QVERIFY(before > 0);
    phone->setPsOutput(psOutput(pids, "/bin/sleep 1000"));
    window->show();
    QVERIFY(caption->isVisible());
    phone->holdPs(false);
    QTRY_COMPARE(phone->psRuns(), before + 1);
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing() && !caption->isVisible());
    QCOMPARE(page(1)->count(), 3);
}

void tst_PxProcessMgr::pickDuringShowScanOnApplications_data()
{
    pickDuringShowScan_data();
}

// The same on page 0, whose rows the rebuild restores on their own.
void tst_PxProcessMgr::pickDuringShowScanOnApplications()
{
    QFETCH(QList<int>, after);
    QFETCH(int, acted);

    const QList<qint64> pids{500, 501, 502};
    if (!registerApplications(pids))
        QSKIP("no pid namespace of our own: the channels' holders cannot get the listed pids");
    phone->setPsOutput(psOutput(pids.mid(0, 2), "/bin/sleep 1000"));
    showWindow();
    page(0)->setCurrentItem(1);
    pickHeldThroughShow(0, pids, after, acted);
}

// With the window hidden on the page pageIndex, its lists made of pids:
// Return is pressed before the next show, whose ps lists the pids at
// `after`; the dialog it opens names pids[acted], or none opens (acted < 0).
void tst_PxProcessMgr::pickHeldThroughShow(int pageIndex, const QList<qint64>& pids, const QList<int>& after,
                                           int acted)
{
    window->hide();
    QList<qint64> listed;
    for (int i : after)
        listed.append(pids.at(i));
    phone->setPsOutput(psOutput(listed, "/bin/sleep 1000"));
    DialogAnswer answer(cancel);
    QCoreApplication::postEvent(page(pageIndex), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    QCoreApplication::postEvent(page(pageIndex), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    window->show();
    QTRY_COMPARE(QApplication::activeWindow(), window.get());
    QTRY_VERIFY(!PxApplicationList::getInstance()->isRefreshing());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(page(pageIndex)->count(), listed.size());
    if (acted < 0) {
        QCoreApplication::sendPostedEvents();
        QCOMPARE(answer.shown, 0);
        return;
    }
    QTRY_COMPARE(answer.shown, 1);
    QVERIFY2(answer.text.endsWith("PID: " + QString::number(pids.at(acted))), qPrintable(answer.text));
}

namespace {
// What starts a rebuild, and what comes while it runs, in comesDuringRebuild.
enum Start { ByShow, ByRefresh };
enum During { Nothing, Activation, OtherActivation, Refresh, Hide, HideAndShow };

} // namespace

void tst_PxProcessMgr::comesDuringRebuild_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("during");
    QTest::addColumn<int>("scans");    // ps runs from the start on, once all is settled
    QTest::addColumn<bool>("visible"); // the window at the end
    QTest::addColumn<bool>("stale");   // its lists then shown as such

    QTest::newRow("show, nothing more") << int(ByShow) << int(Nothing) << 1 << true << false;
    QTest::newRow("show, its activation joins it") << int(ByShow) << int(Activation) << 1 << true << false;
    QTest::newRow("show, then Refresh: one more") << int(ByShow) << int(Refresh) << 2 << true << false;
    QTest::newRow("show, then hidden: it ends, stale") << int(ByShow) << int(Hide) << 1 << false << true;
    QTest::newRow("show, hidden, shown again: one more")
        << int(ByShow) << int(HideAndShow) << 2 << true << false;
    QTest::newRow("Refresh in view") << int(ByRefresh) << int(Nothing) << 1 << true << false;
    QTest::newRow("Refresh, then the user comes back: one more")
        << int(ByRefresh) << int(OtherActivation) << 2 << true << false;
    QTest::newRow("Refresh, then Refresh again: one more") << int(ByRefresh) << int(Refresh) << 2 << true << false;
    QTest::newRow("Refresh, then hidden: it ends, stale") << int(ByRefresh) << int(Hide) << 1 << false << true;
}

// A rebuild runs while the event loop goes on (its ps held here): what comes
// meanwhile joins it or asks for one more, and a show paints nothing of the
// window until its lists are whole, while one in view is dimmed under
// "Refreshing" until then.
void tst_PxProcessMgr::comesDuringRebuild()
{
    QFETCH(int, start);
    QFETCH(int, during);
    QFETCH(int, scans);
    QFETCH(bool, visible);
    QFETCH(bool, stale);

    const PxApplicationList* list = PxApplicationList::getInstance();
    auto* caption = window->findChild<QLabel*>(QStringLiteral("PxRefreshing"));
    QVERIFY(caption);
    phone->setPsOutput(psOutput({600, 601}));
    showWindow();
    if (start == ByShow)
        window->hide();
    QCoreApplication::sendPostedEvents();
    phone->holdPs(true);
    auto letGo = qScopeGuard([this] { phone->holdPs(false); });
    const int before = phone->psRuns();
    phone->setPsOutput(psOutput({600, 601, 602}));
    PaintCounter painted;
    page(0)->viewport()->installEventFilter(&painted);
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (start == ByShow)
        window->show();
    else
        window->refreshList();
    QVERIFY(list->isRefreshing());
    QTRY_COMPARE(phone->psRuns(), before + 1);
    QTest::qWait(50);

    QWidget other;
    switch (during) {
    case Activation:
        QTRY_COMPARE(QApplication::activeWindow(), window.get());
        break;
    case OtherActivation:
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        QApplication::setActiveWindow(window.get());
        QTRY_COMPARE(QApplication::activeWindow(), window.get());
        break;
    case Refresh:
        window->refreshList();
        break;
    case Hide:
        window->hide();
        break;
    case HideAndShow:
        window->hide();
        window->show();
        break;
    }
    QCoreApplication::processEvents();
    QVERIFY(list->isRefreshing());
    const int paintsSoFar = painted.paints;
    if (start == ByShow) {
        // Only a ps slower than the hold shows anything before the lists.
        if (sinceStart.elapsed() < PxProcessMgr::PaintHoldMs)
            QCOMPARE(paintsSoFar, 0);
    } else
        QCOMPARE(caption->isVisible(), window->isVisible());

    phone->holdPs(false);
    QTRY_VERIFY(!list->isRefreshing());
    QTest::qWait(100);
    QTRY_VERIFY(!list->isRefreshing());
    QCOMPARE(phone->psRuns() - before, scans);
    QCOMPARE(window->isVisible(), visible);
    QCOMPARE(caption->isVisibleTo(window.get()), stale);
    QCOMPARE(page(1)->count(), 3);
    if (visible)
        QTRY_VERIFY(painted.paints > 0);
}

// While the lists are being rebuilt, moves and taps in the boxes are dropped,
// and Select waits for the rebuild and opens the dialog of the process
// highlighted before it, wherever that is now.
void tst_PxProcessMgr::keysDuringRebuild()
{
    Sleepers tasks(3);
    QVERIFY(tasks.started());
    const QList<qint64> pids = tasks.pids();
    showTasks(pids.mid(1, 2), 1);
    phone->holdPs(true);
    auto letGo = qScopeGuard([this] { phone->holdPs(false); });
    phone->setPsOutput(psOutput(pids, "/bin/sleep 1000"));
    DialogAnswer answer(cancel);
    window->refreshList();
    QVERIFY(PxApplicationList::getInstance()->isRefreshing());
    press(window.get(), Qt::Key_Up);
    QTest::mouseClick(page(1)->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    press(window.get(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(answer.shown, 0);

    phone->holdPs(false);
    QTRY_COMPARE(answer.shown, 1);
    QVERIFY2(answer.text.endsWith("PID: " + QString::number(pids.at(2))), qPrintable(answer.text));
    QCOMPARE(page(1)->currentItem(), 2);
}

// A show that waits for one more rebuild (the one under way began before it)
// makes that rebuild its own: its activation, however late, joins it.
void tst_PxProcessMgr::waitingShowJoinedByItsActivation()
{
    const PxApplicationList* list = PxApplicationList::getInstance();
    phone->setPsOutput(psOutput({600}));
    showWindow();
    auto letGo = qScopeGuard([this] { phone->holdPs(false); });
    const int before = hiddenDuringShowRebuild();
    QVERIFY(before > 0);
    NoActivation noActivation;
    window->installEventFilter(&noActivation);
    window->show();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    phone->holdPs(false);
    QTRY_COMPARE(phone->psRuns(), before + 1);
    window->removeEventFilter(&noActivation);
    QApplication::setActiveWindow(window.get());
    QTRY_COMPARE(QApplication::activeWindow(), window.get());
    QTRY_VERIFY(!list->isRefreshing());
    QTest::qWait(100);
    QTRY_VERIFY(!list->isRefreshing());
    QCOMPARE(phone->psRuns(), before + 1);
}

// A show whose ps takes longer than the paint hold shows the lists dimmed
// under "Refreshing" until they are whole; nothing of them is acted on.
void tst_PxProcessMgr::slowScanShownAsRefreshing()
{
    const PxApplicationList* list = PxApplicationList::getInstance();
    auto* caption = window->findChild<QLabel*>(QStringLiteral("PxRefreshing"));
    QVERIFY(caption);
    phone->setPsOutput(psOutput({600, 601}));
    phone->holdPs(true);
    auto letGo = qScopeGuard([this] { phone->holdPs(false); });
    PaintCounter painted;
    page(0)->viewport()->installEventFilter(&painted);
    QElapsedTimer sinceShow;
    sinceShow.start();
    window->show();
    QTRY_VERIFY(painted.paints > 0);
    QVERIFY(sinceShow.elapsed() >= PxProcessMgr::PaintHoldMs);
    QVERIFY(list->isRefreshing());
    QVERIFY(caption->isVisible());

    phone->holdPs(false);
    QTRY_VERIFY(!list->isRefreshing());
    QVERIFY(!caption->isVisible());
    QCOMPARE(page(1)->count(), 2);
}

QTEST_MAIN(tst_PxProcessMgr)
#include "tst_PxProcessMgr.moc"
