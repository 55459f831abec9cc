// The home screen (sim/, which may not use model/) and the task manager read
// the same registries, each its own way. Every command line the home screen
// starts must come out of PxApplication with the registry's name and type,
// and the list of sample applications must name those same command lines.

#include "HomeScreen.h"
#include "PxApplication.h"
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "TestPhone.h"
#include "ZApplication.h"

#include <QFile>
#include <QProcess>
#include <QTest>

// initTestCase() does the costly work once; both checks then only read what it left behind, so
// neither relies on the other having run first.
class tst_HomeScreenRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordMatchesRegistry_data();
    void recordMatchesRegistry();
    void sampleListMatchesMenu();

private:
    // A copy of the launch list, since the HomeScreen it comes from lives only inside
    // initTestCase().
    QList<HomeScreen::Launch> launches;
    TestPhone* phone = nullptr;
};

// The script has to fill the phone's root before HomeScreen and the application list look at it.
// waitForFinished() comes before the exit code is read, and a failing script shows its own error
// output. An empty launch list fails here, as the comparisons later would have little to tell.
void tst_HomeScreenRegistry::initTestCase()
{
    phone = new TestPhone;
    QProcess make;
    make.start(QStringLiteral(VELKOR_SOURCE_DIR "/sim/make-phone-root"),
               {QStringLiteral("--bin"), QStringLiteral(VELKOR_BINARY_DIR "/sim"), phone->root()});
    QVERIFY(make.waitForFinished(30000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());

    HomeScreen home(QStringLiteral("/bin/true"));
    launches = home.launches();
    QVERIFY(!launches.isEmpty());

    // The catalogue of the same phone; no process of its own.
    phone->setPsOutput("UID PID PPID C STIME TTY TIME CMD\n");
    // The ps output set above is a header with no rows, so this refresh finds no running process.
    PxApplicationList::getInstance()->refresh();
}

void tst_HomeScreenRegistry::cleanupTestCase()
{
    // The shared list outlives each test, so it is emptied while the phone it was filled from
    // still exists.
    PxApplicationList::clear();
    delete phone;
}

// Names are the keys looked up in `launches`, so they must match the menu's spelling exactly.
void tst_HomeScreenRegistry::recordMatchesRegistry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::newRow("card, native") << "Picture Viewer" << int(PxApplication::TypeCardInstalled);
    QTest::newRow("card, Java") << "Card Chess" << int(PxApplication::TypeCardInstalled);
    QTest::newRow("phone, native") << "Notes" << int(PxApplication::TypePhoneInstalled);
    QTest::newRow("phone, Java") << "Snake" << int(PxApplication::TypePhoneInstalled);
    QTest::newRow("system, arguments") << "Calendar" << int(PxApplication::TypeSystemWithIcon);
    QTest::newRow("system, click") << "Messages" << int(PxApplication::TypeIconClick);
    QTest::newRow("system, click, second id") << "Camera" << int(PxApplication::TypeIconClick);
    QTest::newRow("system, no icon") << "Settings" << int(PxApplication::TypeSystemNoIcon);
    QTest::newRow("the main menu itself") << "Main Menu" << int(PxApplication::TypeSystemWithIcon);
}

void tst_HomeScreenRegistry::recordMatchesRegistry()
{
    QFETCH(QString, name);
    QFETCH(int, type);

    // Stays empty when no launch has the name, which the check below reports by name. If two
    // launches shared it, the later one would be used.
    QStringList command;
    for (const HomeScreen::Launch& l : std::as_const(launches)) {
        if (l.name == name)
            command = l.command;
    }
    QVERIFY2(!command.isEmpty(), qPrintable(name + QStringLiteral(" is not on the home screen")));

    // The record of a process running that command line, with a channel.
    const qint64 pid = QCoreApplication::applicationPid();
    QCopChannel channel(ZApplication::applicationChannel(pid));
    // The fields follow the ps header: UID, PID, PPID, C, STIME, TTY, TIME, CMD. The pid is the
    // one the channel was named for. The command goes in last, so a percent sign in it is not
    // taken for a placeholder.
    PxApplication record(QStringLiteral("root %1 1 0 10:00 ? 00:00:00 %2").arg(pid).arg(command.join(QLatin1Char(' '))));
    QCOMPARE(record.getName(), name);
    QCOMPARE(record.getType(), type);
}

void tst_HomeScreenRegistry::sampleListMatchesMenu()
{
    QFile list(QStringLiteral(VELKOR_SOURCE_DIR "/sim/sample-apps"));
    QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList listed, shown;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Name, a middle field that is not compared, and command line: "A|x|/bin/a -b" becomes
        // "A|/bin/a -b". A bar inside the command would give four fields and fail.
        const QStringList fields = line.split(QLatin1Char('|'));
        QCOMPARE(fields.size(), 3);
        listed << fields.at(0) + QLatin1Char('|') + fields.at(2);
    }
    for (const HomeScreen::Launch& l : std::as_const(launches))
        shown << l.name + QLatin1Char('|') + l.command.join(QLatin1Char(' '));
    // Sorting makes the order of entries irrelevant, but a duplicate on one side only still fails.
    listed.sort();
    shown.sort();
    QCOMPARE(shown, listed);
}

QTEST_MAIN(tst_HomeScreenRegistry)
#include "tst_HomeScreenRegistry.moc"
