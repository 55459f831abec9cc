#include "PxProcessMgr.h"
#include "PxXZApplication.h"
#include "StdoutCapture.h"
#include "TestPhone.h"
#include "ZListBox.h"
#include "ZMessageDlg.h"
#include "ZNavTabWidget.h"
#include "ZOptionsMenu.h"
#include "ZSingleSelectDlg.h"
#include "ZSoftKey.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/stat.h>

// The window trace of the application object, on standard output: after
// every rebuild made while the window is shown, whatever started it, the
// lists it painted.
class tst_WindowTrace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsPrintedAfterEveryRebuild_data();
    void listsPrintedAfterEveryRebuild();

private:
    // The trace since the last look ends with the lists of a scan that
    // listed pid, printed after a paint.
    bool printed(qint64 pid);

    std::unique_ptr<StdoutCapture> out;
    QByteArray trace;
    PxProcessMgr* window = nullptr;
};

namespace {

QByteArray psOutput(const QList<qint64>& pids)
{
    QByteArray table = "UID          PID    PPID  C STIME TTY          TIME CMD\n";
    for (qint64 pid : pids)
        table += "ezx " + QByteArray::number(pid) + " 1 0 05:00 ? 00:00:00 /usr/bin/task\n";
    return table;
}

TestPhone* phone = nullptr;

using Rebuild = std::function<void(PxProcessMgr*)>;

void press(QWidget* widget, Qt::Key key)
{
    QTest::keyClick(widget->focusWidget() ? widget->focusWidget() : widget, key);
}

} // namespace

void tst_WindowTrace::initTestCase()
{
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
}

void tst_WindowTrace::init()
{
    out = std::make_unique<StdoutCapture>();
    trace.clear();
    window = new PxProcessMgr;
    qobject_cast<PxXZApplication*>(QCoreApplication::instance())->setMainWidget(window);
}

void tst_WindowTrace::cleanup()
{
    delete window;
    window = nullptr;
    out.reset();
}

bool tst_WindowTrace::printed(qint64 pid)
{
    trace += out->read();
    const qsizetype painted = trace.lastIndexOf("window painted\n");
    return painted >= 0 && trace.endsWith("lists end\n")
        && trace.indexOf("page 1: task | PID: " + QByteArray::number(pid) + '\n', painted) > painted;
}

void tst_WindowTrace::listsPrintedAfterEveryRebuild_data()
{
    QTest::addColumn<Rebuild>("rebuild");

    QTest::newRow("activation") << Rebuild([](PxProcessMgr* window) {
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        phone->setPsOutput(psOutput({700}));
        QApplication::setActiveWindow(window);
        QTRY_COMPARE(QApplication::activeWindow(), window);
    });
    // Two activations in one pass: the second shares a rebuild put off until
    // the pass is over.
    QTest::newRow("put-off rebuild") << Rebuild([](PxProcessMgr* window) {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window, &activate);
        phone->setPsOutput(psOutput({700}));
        QCoreApplication::sendEvent(window, &activate);
    });
    // The menu's item, as a window system that leaves the focus on the
    // window while the menu is up sees it: no activation follows.
    QTest::newRow("menu Refresh") << Rebuild([](PxProcessMgr* window) {
        phone->setPsOutput(psOutput({700}));
        ZOptionsMenu* menu = window->getSoftKey()->getOptMenu(ZSoftKey::LEFT);
        QCOMPARE(menu->actions().value(0)->text(), QStringLiteral("Refresh"));
        menu->actions().value(0)->trigger();
    });
    // Force Kill on a process that is not there: refused, and once the
    // message is closed the lists are rebuilt.
    QTest::newRow("refused action") << Rebuild([](PxProcessMgr* window) {
        phone->setPsOutput(psOutput({700}));
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (qobject_cast<ZSingleSelectDlg*>(modal))
                press(modal, Qt::Key_Return);
            else if (qobject_cast<ZMessageDlg*>(modal))
                press(modal, Qt::Key_F1);
        });
        answer.start(10);
        press(window, Qt::Key_Right);
        press(window, Qt::Key_Return);
    });
}

void tst_WindowTrace::listsPrintedAfterEveryRebuild()
{
    QFETCH(Rebuild, rebuild);

    // No process runs at 4194000, above any pid the kernel gives by default.
    phone->setPsOutput(psOutput({4194000}));
    window->show();
    QTRY_VERIFY(printed(4194000));
    // Settled: passes of the event loop print nothing more.
    for (int quiet = 0; quiet < 5; ++quiet) {
        const qsizetype seen = trace.size();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        trace += out->read();
        if (trace.size() != seen)
            quiet = 0;
    }
    const int before = phone->psRuns();
    rebuild(window);
    QTRY_VERIFY2(printed(700), trace.right(400).constData());
    QVERIFY(phone->psRuns() > before);
}

int main(int argc, char** argv)
{
    TestPhone testPhone;
    phone = &testPhone;
    QDir().mkpath(testPhone.path(QStringLiteral("/proc")));
    if (mkfifo(QFile::encodeName(testPhone.path(QStringLiteral("/proc/kmsg"))).constData(), 0600) != 0)
        qFatal("cannot make the log FIFO");
    qputenv("VELKOR_TRACE_WINDOW", "1");
    PxXZApplication application(argc, argv);
    tst_WindowTrace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WindowTrace.moc"
