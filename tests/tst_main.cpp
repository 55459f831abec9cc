// The entry point, shell/main.cpp built in as velkorMain(): its ending steps,
// watched from inside the process. As soon as the application object exists,
// a hook queues a look at the main widget and an end of the event loop.

#include "TestPhone.h"
#include "ZApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

int velkorMain(int argc, char** argv);

namespace {

const int exitStatus = 3;
bool windowSet = false;
bool appAliveAtWindowDeletion = false;
QElapsedTimer sinceWindowDeleted;

void watchEnding()
{
    QTimer::singleShot(0, [] {
        QWidget* window = static_cast<ZApplication*>(QCoreApplication::instance())->mainWidget();
        windowSet = window != nullptr;
        if (window)
            QObject::connect(window, &QObject::destroyed, [] {
                appAliveAtWindowDeletion = QCoreApplication::instance() != nullptr;
                sinceWindowDeleted.start();
            });
        QCoreApplication::exit(exitStatus);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchEnding)

class tst_main : public QObject
{
    Q_OBJECT

private slots:
    void endingSteps();
};

// The window is deleted first, while the application object still exists;
// deleting that then takes at least one second (the watcher's stop); the
// status is what the event loop returned. Caught: the two deleted the other
// way round, and the second not waited.
void tst_main::endingSteps()
{
    TestPhone phone;
    QVERIFY(QDir().mkpath(phone.path(QStringLiteral("/proc"))));
    QCOMPARE(mkfifo(QFile::encodeName(phone.path(QStringLiteral("/proc/kmsg"))).constData(), 0600), 0);
    char name[] = "velkor";
    char* argv[] = {name, nullptr};
    QCOMPARE(velkorMain(1, argv), exitStatus);
    QVERIFY(windowSet);
    QVERIFY2(appAliveAtWindowDeletion, "the window was deleted after the application object");
    QVERIFY(sinceWindowDeleted.isValid());
    QVERIFY2(sinceWindowDeleted.elapsed() >= 1000,
             qPrintable(QStringLiteral("%1 ms after the window").arg(sinceWindowDeleted.elapsed())));
}

QTEST_APPLESS_MAIN(tst_main)
#include "tst_main.moc"
