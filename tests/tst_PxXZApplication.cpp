#include "PxXZApplication.h"
#include "EzxPath.h"
#include "PxProcessMgr.h"
#include "QCopChannel.h"
#include "TestPhone.h"
#include "ZMainWidget.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// The application object of the test process itself. Its kernel log is an
// empty FIFO, so when main() ends the watcher is blocked in it: the program
// must still end at once and without a crash.
class tst_PxXZApplication : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showWindowEvent_data();
    void showWindowEvent();
    void showWindowEventWithoutWindow();
    void showWindowEventRestoresMinimised();
    void chordShowsWindow();
    void otherEvents_data();
    void otherEvents();
    void quitStillEndsLoop_data();
    void quitStillEndsLoop();
    void quitRequestsIgnored_data();
    void quitRequestsIgnored();
    void metaObjectRecords_data();
    void metaObjectRecords();

private:
    QWidget* window = nullptr;
};

namespace {

PxXZApplication* app()
{
    return static_cast<PxXZApplication*>(QCoreApplication::instance());
}

QString logPath()
{
    return EzxPath::resolve(QStringLiteral("/proc/kmsg"));
}

// Runs the event loop with `start` queued in it; a guard ends a stuck loop
// with 99.
int runLoop(const std::function<void()>& start)
{
    QTimer::singleShot(0, app(), start);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    return QCoreApplication::exec();
}

} // namespace

void tst_PxXZApplication::init()
{
    window = new QWidget;
    app()->setMainWidget(window);
}

void tst_PxXZApplication::cleanup()
{
    delete window;
    window = nullptr;
    QCOMPARE(app()->mainWidget(), nullptr);
}

void tst_PxXZApplication::showWindowEvent_data()
{
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("hidden") << false;
    QTest::newRow("already shown") << true;
}

void tst_PxXZApplication::showWindowEvent()
{
    QFETCH(bool, shownBefore);
    window->setVisible(shownBefore);
    QEvent showWindow(QEvent::User);
    QVERIFY(QCoreApplication::sendEvent(app(), &showWindow));
    QVERIFY(window->isVisible());
}

void tst_PxXZApplication::showWindowEventWithoutWindow()
{
    app()->setMainWidget(nullptr);
    QEvent showWindow(QEvent::User);
    QVERIFY(QCoreApplication::sendEvent(app(), &showWindow));
    QVERIFY(!window->isVisible());
}

// A desktop window manager can minimise the window; the chord must bring it
// back to the front, not leave it iconic.
void tst_PxXZApplication::showWindowEventRestoresMinimised()
{
    ZMainWidget phoneWindow;
    app()->setMainWidget(&phoneWindow);
    // As a window manager does it: the shown window is minimised.
    phoneWindow.show();
    phoneWindow.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(phoneWindow.isMinimized());
    QEvent showWindow(QEvent::User);
    QVERIFY(QCoreApplication::sendEvent(app(), &showWindow));
    QVERIFY(!phoneWindow.isMinimized());
    QVERIFY(phoneWindow.isVisible());
    QTRY_VERIFY(phoneWindow.isActiveWindow());
    app()->setMainWidget(window);
}

void tst_PxXZApplication::chordShowsWindow()
{
    window->hide();
    const QByteArray fifo = QFile::encodeName(logPath());
    int fd = -1;
    QTRY_VERIFY((fd = open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0);
    const QByteArray chord = "<4>add keypad event 0x801c\n<4>add keypad event 0x800b\n";
    const bool written = write(fd, chord.constData(), chord.size()) == chord.size();
    close(fd);
    QVERIFY(written);
    QTRY_VERIFY(window->isVisible());
}

void tst_PxXZApplication::otherEvents_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("handled");
    QTest::newRow("None") << int(QEvent::None) << false;
    QTest::newRow("User + 1, a custom event") << QEvent::User + 1 << true;
    QTest::newRow("MaxUser") << int(QEvent::MaxUser) << true;
}

// Only the show-window event shows the window; others get the base's answer.
void tst_PxXZApplication::otherEvents()
{
    QFETCH(int, type);
    QFETCH(bool, handled);
    window->hide();
    QEvent other(static_cast<QEvent::Type>(type));
    QCOMPARE(QCoreApplication::sendEvent(app(), &other), handled);
    QVERIFY(!window->isVisible());
}

// Quitting reaches the loop through QEvent::Quit: the application object must
// pass it on to its base. (SIGTERM takes the same road; QtTest's own handler
// owns that signal here, so tst_velkor covers it.)
void tst_PxXZApplication::quitStillEndsLoop_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("QEvent::Quit") << "event";
    QTest::newRow("quit()") << "quit";
}

void tst_PxXZApplication::quitStillEndsLoop()
{
    QFETCH(QString, how);
    bool handled = false;
    const int result = runLoop([&] {
        if (how == "event") {
            QEvent quit(QEvent::Quit);
            handled = QCoreApplication::sendEvent(app(), &quit);
        } else {
            QCoreApplication::quit();
        }
    });
    QCOMPARE(result, 0);
    if (how == "event")
        QVERIFY(handled);
}

void tst_PxXZApplication::quitRequestsIgnored_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("slotQuickQuit()") << "slotQuickQuit";
    QTest::newRow("slotShutdown()") << "slotShutdown";
    QTest::newRow("quichQuit() on the application channel") << "quichQuit()";
    QTest::newRow("shutdown() on EZX/System") << "shutdown()";
}

void tst_PxXZApplication::quitRequestsIgnored()
{
    QFETCH(QString, request);
    const QByteArray own = ZApplication::applicationChannel(QCoreApplication::applicationPid());
    window->show();
    QTimer poll;
    const int result = runLoop([&] {
        ZApplication* base = app();
        if (request == "slotQuickQuit")
            base->slotQuickQuit();
        else if (request == "slotShutdown")
            base->slotShutdown();
        else
            QCopChannel::send(request == "shutdown()" ? QByteArray("EZX/System") : own, request.toLatin1(),
                              QByteArray(4, '\0'));
        // Messages from one sender arrive in order: once this one has hidden
        // the window, the request has been handled.
        QCopChannel::send(own, "hide()", QByteArray(4, '\0'));
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!window->isVisible())
                QCoreApplication::exit(7);
        });
        poll.start(10);
    });
    QCOMPARE(result, 7);
}

void tst_PxXZApplication::metaObjectRecords_data()
{
    QTest::addColumn<const QMetaObject*>("record");
    QTest::addColumn<QByteArray>("superClass");
    QTest::addColumn<QByteArrayList>("slotTable");
    QTest::newRow("PxXZApplication") << &PxXZApplication::staticMetaObject << QByteArray("ZApplication")
                                     << QByteArrayList{"slotQuickQuit()", "slotShutdown()"};
    QTest::newRow("PxProcessMgr") << &PxProcessMgr::staticMetaObject << QByteArray("ZKbMainWidget")
                                  << QByteArrayList{"notifyMainMenu()", "about()", "refreshList()",
                                                    "setArea(QWidget*)", "widgetListSelected(int)",
                                                    "taskListSelected(int)"};
}

// The two classes' own entries: public slots in declaration order, nothing
// else (no signals, no invokables, no properties).
void tst_PxXZApplication::metaObjectRecords()
{
    QFETCH(const QMetaObject*, record);
    QFETCH(QByteArray, superClass);
    QFETCH(QByteArrayList, slotTable);

    QCOMPARE(QByteArray(record->className()), QByteArray(QTest::currentDataTag()));
    QVERIFY(record->superClass());
    QCOMPARE(QByteArray(record->superClass()->className()), superClass);
    QByteArrayList own;
    for (int i = record->methodOffset(); i < record->methodCount(); ++i) {
        const QMetaMethod method = record->method(i);
        const QByteArray kind = method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public
            ? QByteArray()
            : QByteArray(method.methodType() == QMetaMethod::Signal ? "signal " : "not a public slot ");
        own << kind + method.methodSignature();
    }
    QCOMPARE(own, slotTable);
    QCOMPARE(record->propertyCount(), record->propertyOffset());
}

int main(int argc, char** argv)
{
    TestPhone phone;
    QDir().mkpath(phone.path(QStringLiteral("/proc")));
    if (mkfifo(QFile::encodeName(phone.path(QStringLiteral("/proc/kmsg"))).constData(), 0600) != 0)
        qFatal("cannot make the log FIFO");
    PxXZApplication application(argc, argv);
    tst_PxXZApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PxXZApplication.moc"
