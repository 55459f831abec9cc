/*
 * Exercises the singleton list that sorts the lines of a ps table into widget records and task
 * records, and reads a catalogue of installed applications from three registry files. A test first
 * sets up a simulated phone with its ps output, its registries or both, then refreshes the list
 * and compares the getters with expected values. Channels have to be held before the refresh,
 * because holding one is what can turn a process from a task into a widget. The list and the phone
 * are shared state, so both are torn down after each run.
 */
#include "ProcessIdentity.h"
#include "PxApplication.h"
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "HeldChannels.h"
#include "RegistryPhone.h"

#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using Catalogue = QList<QStringList>; // key, name, icon, type

// QtTest calls the private slots as tests. The exceptions are init() and cleanup(), which surround
// each test function and each data row, and the _data() slots, which supply the rows for the test
// of the same name.
class tst_PxApplicationList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scan_data();
    void scan();
    void longOutputAcrossReads();
    void multiByteNameAtEveryOffset();
    void twoRefreshesReplaceRecords();
    void refreshFromEventLoop_data();
    void refreshFromEventLoop();
    void catalogue();
    void registryFaults_data();
    void registryFaults();
    void mapCopiesAreIndependent();
    void missingPs();
    void clearAndRecreate();
    void realProcessTable();

private:
    static QList<int> pids(const QList<PxApplication*>& list);
    std::unique_ptr<RegistryPhone> phone;
};

void tst_PxApplicationList::init()
{
    phone = std::make_unique<RegistryPhone>();
}

// Also runs after a failed check. The list is a singleton that would outlive the test, so it is
// cleared here, and before the phone that fed it goes away.
void tst_PxApplicationList::cleanup()
{
    PxApplicationList::clear();
    phone.reset();
}

// Keeps list order and duplicates, so comparing the result checks the order of the records as well
// as which ones are there.
QList<int> tst_PxApplicationList::pids(const QList<PxApplication*>& list)
{
    QList<int> out;
    for (PxApplication* record : list)
        out.append(record->getPid());
    return out;
}

// The registered column names the pids whose channel is held during the scan. The widgets and
// tasks columns are the expected pids in table order. A pid that appears in neither was dropped by
// the scan.
void tst_PxApplicationList::scan_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QList<int>>("registered");
    QTest::addColumn<QList<int>>("widgets");
    QTest::addColumn<QList<int>>("tasks");

    QTest::newRow("header only") << TestPhone::fixture("ps/header-only.txt") << QList<int>{}
                                 << QList<int>{} << QList<int>{};
    QTest::newRow("empty output") << QByteArray() << QList<int>{} << QList<int>{} << QList<int>{};
    QTest::newRow("blank lines") << TestPhone::fixture("ps/blank-lines.txt") << QList<int>{}
                                 << QList<int>{} << QList<int>{1, 200};
    // Holding a channel is not enough to be a widget: 102 is registered here and is still expected
    // among the tasks. 304 has no channel and is a task as well.
    QTest::newRow("phone, in table order")
        << TestPhone::fixture("ps/phone.txt") << QList<int>{102, 300, 301, 302, 303, 305}
        << QList<int>{300, 301, 302, 303, 305} << QList<int>{1, 2, 101, 102, 304};
    // The first line is skipped as the header whatever it says, and a last line without a newline
    // still counts: pid 5 must be found.
    QTest::newRow("no final newline") << QByteArray("UID PID\nezx 5 1 0 05:00 ? 00:00:00 /bin/a")
                                      << QList<int>{5} << QList<int>{5} << QList<int>{};
    // ps shows an ended process its parent has not reaped as "[name] <defunct>".
    QTest::newRow("ended, not reaped: not listed")
        << QByteArray("H\nezx 5 1 0 05:00 ? 00:00:00 [sleep] <defunct>\n"
                      "ezx 6 1 0 05:00 ? 00:00:00 /bin/echo <defunct>\n"
                      "ezx 7 1 0 05:00 ? 00:00:00 [kthreadd]\n"
                      "ezx 8 1 0 05:00 ? 00:00:00 [viewer] <defunct>\n")
        << QList<int>{8} << QList<int>{} << QList<int>{6, 7};
    // The four lines after the header give 0, 0, -1 and 0: a pid that is absent or unreadable
    // becomes 0, and no line is lost. Channels are held for 0 and -1, yet neither may become a
    // widget.
    QTest::newRow("malformed lines kept as tasks")
        << QByteArray("H\nezx\nezx 0 1 0 05:00 ? 00:00:00 /bin/a\nezx -1 1 0 05:00 ? 00:00:00 /bin/b\n"
                      "\x01\x02\xff\xfe junk \x80\n")
        << QList<int>{0, -1} << QList<int>{} << QList<int>{0, 0, -1, 0};
}

void tst_PxApplicationList::scan()
{
    QFETCH(QByteArray, output);
    QFETCH(QList<int>, registered);
    QFETCH(QList<int>, widgets);
    QFETCH(QList<int>, tasks);

    phone->installRegistries();
    // A real pid's channel held by a process of its own, the others' by this one.
    HeldChannels held;
    std::vector<std::unique_ptr<QCopChannel>> channels;
    QList<qint64> positive;
    // Pids 0 and -1 cannot belong to a real process, so their channels are held from within the
    // test. The vector owns them and keeps them held until the function ends.
    for (int pid : registered) {
        if (pid > 0)
            positive.append(pid);
        else
            channels.push_back(TestPhone::holdApplicationChannel(pid));
    }
    QVERIFY(held.holdAll(positive));
    // The held processes have real pids of their own, not those in the row. The table is rewritten
    // to the real pids, and the expected lists go through the same mapping below.
    phone->setPsOutput(held.rewrite(output));

    PxApplicationList* list = PxApplicationList::getInstance();
    list->refresh();
    QCOMPARE(pids(list->getWidgetList()), held.real(widgets));
    QCOMPARE(pids(list->getTaskList()), held.real(tasks));
    QCOMPARE(list->getTypeMap().size(), 12); // the catalogue is there whatever ps said
}

void tst_PxApplicationList::longOutputAcrossReads()
{
    // Names with multi-byte characters over many kilobytes: wherever the pipe
    // splits the output, every line is one record and every name is intact.
    const QString name = QString::fromUtf8("K\xc3\xa4lender-\xe2\x82\xac-\xf0\x9f\x93\x85");
    QByteArray output = "UID PID PPID C STIME TTY TIME CMD\n";
    const int lines = 700;
    // The suffix of 0 to 6 letters varies the line length, so read boundaries fall at different
    // places within the lines. The expected name has neither the /opt/ path nor the argument.
    for (int i = 0; i < lines; ++i)
        output += "ezx " + QByteArray::number(1000 + i) + " 1 0 05:00 ? 00:00:00 /opt/" + name.toUtf8()
            + QByteArray(i % 7, 'x') + " --arg\n";
    QVERIFY(output.size() > 32 * 1024);
    phone->setPsOutput(output);

    PxApplicationList* list = PxApplicationList::getInstance();
    list->refresh();
    const auto tasks = list->getTaskList();
    QCOMPARE(tasks.size(), lines);
    for (int i = 0; i < lines; ++i) {
        QCOMPARE(tasks.at(i)->getPid(), 1000 + i);
        QCOMPARE(tasks.at(i)->getName(), name + QString(i % 7, 'x'));
    }
}

// Wherever the one multi-byte character of a line lies, near its end too,
// the line is decoded as text of the local encoding.
void tst_PxApplicationList::multiByteNameAtEveryOffset()
{
    const QString name = QString::fromUtf8("K\xc3\xa4");
    QByteArray output = "UID PID PPID C STIME TTY TIME CMD\n";
    const int lines = 10;
    // The number of bytes after the two-byte character runs from 0 to 9, one step per line.
    for (int i = 0; i < lines; ++i)
        output += "ezx " + QByteArray::number(1000 + i) + " 1 0 05:00 ? 00:00:00 /opt/" + name.toUtf8()
            + QByteArray(i, 'x') + '\n';
    phone->setPsOutput(output);

    PxApplicationList* list = PxApplicationList::getInstance();
    list->refresh();
    const auto tasks = list->getTaskList();
    QCOMPARE(tasks.size(), lines);
    for (int i = 0; i < lines; ++i)
        QCOMPARE(tasks.at(i)->getName(), name + QString(i, 'x'));
}

void tst_PxApplicationList::twoRefreshesReplaceRecords()
{
    HeldChannels held;
    QVERIFY(held.hold(300) > 0);
    phone->setPsOutput(held.rewrite(TestPhone::fixture("ps/phone.txt")));
    PxApplicationList* list = PxApplicationList::getInstance();
    list->refresh();
    // The table yields ten records, one widget (300) and nine tasks. The second refresh must give
    // the same counts, not twenty records.
    QCOMPARE(list->getWidgetList().size() + list->getTaskList().size(), 10);
    list->refresh();
    QCOMPARE(pids(list->getWidgetList()), held.real(QList<int>{300}));
    QCOMPARE(list->getTaskList().size(), 9);

    phone->setPsOutput(TestPhone::fixture("ps/header-only.txt"));
    list->refresh();
    QVERIFY(list->getWidgetList().isEmpty());
    QVERIFY(list->getTaskList().isEmpty());
}

void tst_PxApplicationList::refreshFromEventLoop_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("dones"); // how many times the lists were told whole

    QTest::newRow("one") << 0 << 1;
    QTest::newRow("another started as one ends") << 1 << 2;
    QTest::newRow("another started while one runs: one after the other") << 2 << 2;
    // No done() is expected, since the list is gone before its scan can finish.
    QTest::newRow("the list cleared while one runs") << 3 << 0;
}

// startRefresh() returns with ps running and its records still to come; they
// come from the event loop, and done() once the lists are whole.
void tst_PxApplicationList::refreshFromEventLoop()
{
    QFETCH(int, how);
    QFETCH(int, dones);

    phone->setPsOutput(TestPhone::fixture("ps/phone.txt"));
    phone->holdPs(how == 3);
    // A failed check returns from the function at once, so the guard is what releases ps on every
    // way out.
    auto letGo = qScopeGuard([this] { phone->holdPs(false); });
    PxApplicationList* list = PxApplicationList::getInstance();
    QList<int> sizes;
    PxApplicationList::Progress progress;
    progress.done = [&] { sizes.append(int(list->getWidgetList().size() + list->getTaskList().size())); };
    if (how == 1) {
        // The initialiser copies the old callback before the assignment replaces it. The second
        // refresh is given that plain copy, so the chain ends there: sizes grows to 1, the next
        // refresh starts, sizes grows to 2.
        progress.done = [&, first = progress.done] {
            first();
            if (sizes.size() == 1)
                list->startRefresh({{}, {}, first});
        };
    }
    list->startRefresh(progress);
    QVERIFY(list->isRefreshing());
    // Nothing has gone through the event loop yet, so no record can have arrived.
    QVERIFY(list->getTaskList().isEmpty());
    if (how == 2)
        list->startRefresh(progress);
    if (how == 3) {
        // Waits until ps has really started, so that clear() meets a running scan. The callback
        // refers to locals of this function and must not be called once they are gone.
        QTRY_COMPARE(phone->psRuns(), 1);
        PxApplicationList::clear();
        QCoreApplication::processEvents();
        QVERIFY(sizes.isEmpty());
        return;
    }
    QTRY_COMPARE(sizes.size(), dones);
    QVERIFY(!list->isRefreshing());
    // Leaves time for a surplus done() to show up. The parentheses in the next line matter: they
    // make a list of as many tens as dones says, where braces would make a list of two numbers.
    QTest::qWait(20);
    QCOMPARE(sizes, QList<int>(dones, 10));
}

void tst_PxApplicationList::catalogue()
{
    phone->installRegistries();
    phone->setPsOutput(TestPhone::fixture("ps/header-only.txt"));
    PxApplicationList* list = PxApplicationList::getInstance();
    list->refresh();

    const QString card = "/mmc/mmca1/.system/QTDownLoad/";
    const QString mem = "/ezxlocal/.system/QTDownLoad/";
    // Keys are joined as they stand: arguments, the double space and the double slash are kept,
    // and an empty id leaves a trailing space. Icons are full paths for card and phone entries but
    // bare file names for the six system entries. A missing name stays empty.
    const Catalogue expected{
        {card + "viewer/viewer -a b", "Card Viewer", card + "viewer/viewer.png", "0"},
        {card + "nameless/nameless", "", card + "nameless/", "0"},
        {"/usr/SYSjava/kvm -launch ", "No Id", "/", "0"},
        {"/usr/SYSjava/kvm -launch 1001", "Phone Copy", "/ezxlocal/java/1001/icon.png", "1"},
        {mem + "notes/notes", "Notes", mem + "notes/notes.png", "1"},
        {"/usr/SYSjava/kvm -launch 2002", "Phone Game", "/ezxlocal/java/2002/missing.png", "1"},
        {"/usr/SYSqtapp/calendar/calendar -cal", "Calendar", "calendar_big.gif", "2"},
        {"/usr/SYSqtapp/messaging/messaging", "Messages", "", "3"},
        {"/usr/SYSqtapp/browser/browser", "Browser", "browser_big.gif", "3"},
        {"/usr/SYSqtapp/setup/setup", "Settings", "", "4"},
        {"/usr/SYSqtapp/spaced/spaced  -x", "Spaced", "spaced.gif", "2"},
        {"/usr/SYSqtapp/slashy//slashy", "Slashy", "slashy.gif", "2"},
    };
    const auto names = list->getNameMap();
    const auto icons = list->getIconMap();
    const auto types = list->getTypeMap();
    QCOMPARE(types.size(), expected.size());
    QCOMPARE(names.size(), expected.size());
    QCOMPARE(icons.size(), expected.size());
    // The sizes already match, so finding each distinct key rules out extra ones. The key is
    // checked first because value() returns a default for an absent key, which would look the same
    // as the empty name of one entry.
    for (const QStringList& e : expected) {
        QVERIFY2(types.contains(e[0]), qPrintable(e[0]));
        QCOMPARE(names.value(e[0]), e[1]);
        QCOMPARE(icons.value(e[0]), e[2]);
        QCOMPARE(types.value(e[0]), e[3].toInt());
    }
}

void tst_PxApplicationList::registryFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("entries");
    QTest::newRow("all missing") << "missing" << 0;
    QTest::newRow("directories") << "directory" << 0;
    QTest::newRow("binary junk") << "junk" << 0;
    QTest::newRow("only the system registry") << "system-only" << 6;
}

void tst_PxApplicationList::registryFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, entries);
    const QStringList registries{PxApplicationList::CARD_REGISTRY, PxApplicationList::PHONE_REGISTRY,
                                 PxApplicationList::SYSTEM_REGISTRY};
    QByteArray junk;
    // A fixed formula gives the same bytes on each run: i = 0 gives 0, i = 1 gives 138 + 1 = 139,
    // i = 3 gives 163. The largest possible value is 251, which fits a byte. The '[' bytes are
    // then replaced.
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 7919) % 251 + (i % 3 == 0 ? 0 : 1)) ;
    junk.replace('[', '<');
    for (const QString& r : registries) {
        if (fault == "directory")
            QVERIFY(QDir().mkpath(phone->path(r)));
        else if (fault == "junk")
            phone->writeFile(r, junk);
    }
    if (fault == "system-only")
        phone->writeFile(PxApplicationList::SYSTEM_REGISTRY, TestPhone::fixture("registries/SysRegistry"));

    HeldChannels held;
    QVERIFY(held.hold(300) > 0);
    phone->setPsOutput(held.rewrite(TestPhone::fixture("ps/phone.txt")));
    PxApplicationList* list = PxApplicationList::getInstance();
    list->refresh();
    QCOMPARE(list->getTypeMap().size(), entries);
    QCOMPARE(list->getNameMap().size(), entries);
    QCOMPARE(list->getIconMap().size(), entries);
    // The records fall back to their own defaults.
    QCOMPARE(list->getWidgetList().size(), 1);
    // The same in all four rows: without a matching catalogue entry the name comes from the
    // process, and the type is card installed.
    QCOMPARE(list->getWidgetList().at(0)->getName(), QString("viewer"));
    QCOMPARE(list->getWidgetList().at(0)->getType(), int(PxApplication::TypeCardInstalled));
}

void tst_PxApplicationList::mapCopiesAreIndependent()
{
    phone->installRegistries();
    phone->setPsOutput(TestPhone::fixture("ps/header-only.txt"));
    PxApplicationList* list = PxApplicationList::getInstance();
    list->refresh();
    auto names = list->getNameMap();
    auto types = list->getTypeMap();
    // operator[] on a non-const Qt map inserts a default value for an absent key, so these lines
    // change the copies. Maps fetched afterwards must not show the new key.
    QCOMPARE(types["/not/installed"], 0);
    QCOMPARE(names["/not/installed"], QString());
    QVERIFY(!list->getTypeMap().contains("/not/installed"));
    QVERIFY(!list->getNameMap().contains("/not/installed"));
}

void tst_PxApplicationList::missingPs()
{
    QTemporaryDir empty;
    // With only an empty directory on the path, ps cannot be found. The refresh must still return,
    // with no records but with the full catalogue.
    qputenv("PATH", empty.path().toLocal8Bit());
    phone->installRegistries();
    PxApplicationList* list = PxApplicationList::getInstance();
    list->refresh();
    QVERIFY(list->getWidgetList().isEmpty());
    QVERIFY(list->getTaskList().isEmpty());
    QCOMPARE(list->getTypeMap().size(), 12);
}

void tst_PxApplicationList::clearAndRecreate()
{
    PxApplicationList::clear();
    PxApplicationList::clear(); // no instance: nothing happens
    phone->setPsOutput(TestPhone::fixture("ps/phone.txt"));
    phone->installRegistries();
    PxApplicationList::getInstance()->refresh();
    QVERIFY(!PxApplicationList::getInstance()->getTaskList().isEmpty());
    PxApplicationList::clear();
    PxApplicationList* fresh = PxApplicationList::getInstance();
    QVERIFY(fresh->getTaskList().isEmpty());
    QVERIFY(fresh->getWidgetList().isEmpty());
    // The catalogue is filled by a refresh, not when the instance is created.
    QVERIFY(fresh->getTypeMap().isEmpty());
}

void tst_PxApplicationList::realProcessTable()
{
    phone->useRealPs();
    const int self = int(QCoreApplication::applicationPid());
    const QString baseName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    PxApplicationList* list = PxApplicationList::getInstance();

    list->refresh();
    QVERIFY(pids(list->getTaskList()).contains(self));
    QVERIFY(!pids(list->getWidgetList()).contains(self));
    // The scan's own ps has ended by the time anyone sees the lists: it is
    // not listed. In a pid namespace of our own no other ps runs.
    if (qEnvironmentVariable("VELKOR_PID_NAMESPACE") == QLatin1String("1"))
        for (PxApplication* record : list->getTaskList())
            QVERIFY2(record->getName() != QLatin1String("ps"), qPrintable(QString::number(record->getPid())));
    // Our own record stands for us, also to the record of a later scan.
    PxApplication* before = list->getTaskList().at(pids(list->getTaskList()).indexOf(self));
    QVERIFY(before->stillRunning());
    const PxApplication::Process saved = before->getProcess();

    // Holding our own channel is the only change between the two scans, and it moves this process
    // from the tasks to the widgets.
    const auto own = TestPhone::holdApplicationChannel(self);
    list->refresh();
    QVERIFY(!pids(list->getTaskList()).contains(self));
    const auto widgets = list->getWidgetList();
    const int at = pids(widgets).indexOf(self);
    QVERIFY(at >= 0);
    QCOMPARE(widgets.at(at)->getName(), baseName);
    QCOMPARE(widgets.at(at)->getChannel(), own->channel());
    QVERIFY(widgets.at(at)->stillRunning());
    QVERIFY(widgets.at(at)->standsFor(saved));
    // Both parts of the saved data have to fit. Another pid with the right time is refused, and so
    // is the right pid when the time given is the process's own start time.
    QVERIFY(!widgets.at(at)->standsFor({self + 1, saved.seenBefore}));
    QVERIFY(!widgets.at(at)->standsFor({self, ProcessIdentity::startTime(self)}));
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// after it; without it the meta-object code would be undefined at link time.
QTEST_MAIN(tst_PxApplicationList)
#include "tst_PxApplicationList.moc"
