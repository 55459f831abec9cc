#include "ResidentLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The lock of one phone and bus: what names the phone, who holds the lock,
// and a lock that cannot be made. Each test sets the variables the key is
// made of and puts them back.
class tst_ResidentLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyOfThePhone_data();
    void keyOfThePhone();
    void heldByAnotherProcess();
    void cannotBeMade();
    void linkPlantedAtItsPath();
    void fileOfAnotherUserHeld();

private:
    QTemporaryDir runtime;
    QByteArray saved[3];
};

namespace {

const char* const variables[] = {"EZX_ROOT", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};

struct Place
{
    QString root; // empty: no EZX_ROOT
    QString bus;
};

// A child of ours that takes a lock and holds it until released (or until
// this object goes). Only the parent's end keeps the child's pipe open, so a
// parent that fails and ends lets the child end too.
class LockingChild
{
public:
    // take() runs in the child; false if the child could not be started.
    bool start(const std::function<bool()>& take)
    {
        if (pipe(go) != 0 || pipe(ready) != 0)
            return false;
        child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            close(go[1]);
            const char taken = take() ? 1 : 0;
            char byte;
            if (write(ready[1], &taken, 1) != 1 || read(go[0], &byte, 1) < 0)
                _exit(2);
            _exit(0);
        }
        char taken = 0;
        holds = read(ready[0], &taken, 1) == 1 && taken == 1;
        return true;
    }
    pid_t pid() const { return child; }
    // Whether take() succeeded in the child.
    bool took() const { return holds; }
    // Lets the child end, and waits for it.
    void release()
    {
        if (child > 0) {
            if (write(go[1], "x", 1) == 1) {
                int status = 0;
                waitpid(child, &status, 0);
            }
            child = 0;
        }
        for (int& fd : {std::ref(go[0]), std::ref(go[1]), std::ref(ready[0]), std::ref(ready[1])}) {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    }
    ~LockingChild() { release(); }

private:
    int go[2] = {-1, -1};
    int ready[2] = {-1, -1};
    pid_t child = 0;
    bool holds = false;
};

} // namespace

Q_DECLARE_METATYPE(Place)

void tst_ResidentLock::init()
{
    for (int i = 0; i < 3; ++i)
        saved[i] = qgetenv(variables[i]);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
}

void tst_ResidentLock::cleanup()
{
    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(variables[i]);
        else
            qputenv(variables[i], saved[i]);
    }
}

void tst_ResidentLock::keyOfThePhone_data()
{
    QTest::addColumn<Place>("first");
    QTest::addColumn<Place>("second");
    QTest::addColumn<bool>("same");

    const QString bus = QStringLiteral("unix:path=/run/phone/bus");
    const QString root = runtime.filePath(QStringLiteral("phone"));
    QDir().mkpath(root);
    QFile::link(root, runtime.filePath(QStringLiteral("link")));
    QTest::newRow("the same phone and bus") << Place{root, bus} << Place{root, bus} << true;
    QTest::newRow("the bus restarted there (another guid)")
        << Place{root, bus + QStringLiteral(",guid=0123")} << Place{root, bus + QStringLiteral(",guid=4567")} << true;
    QTest::newRow("the phone's root through a link")
        << Place{root, bus} << Place{runtime.filePath(QStringLiteral("link")), bus} << true;
    QTest::newRow("another phone") << Place{root, bus} << Place{root + QStringLiteral("2"), bus} << false;
    QTest::newRow("another bus") << Place{root, bus} << Place{root, bus + QStringLiteral("2")} << false;
    QTest::newRow("a simulated phone and the phone itself") << Place{root, bus} << Place{QString(), bus} << false;
}

void tst_ResidentLock::keyOfThePhone()
{
    QFETCH(Place, first);
    QFETCH(Place, second);
    QFETCH(bool, same);

    const auto pathAt = [](const Place& place) {
        if (place.root.isEmpty())
            qunsetenv("EZX_ROOT");
        else
            qputenv("EZX_ROOT", QFile::encodeName(place.root));
        qputenv("DBUS_SESSION_BUS_ADDRESS", place.bus.toUtf8());
        return ResidentLock::path();
    };
    const QString one = pathAt(first);
    QVERIFY(one.startsWith(runtime.path() + QLatin1Char('/')));
    QCOMPARE(pathAt(second) == one, same);
}

// Held by a child of ours: refused, naming it; once the child is gone, taken.
void tst_ResidentLock::heldByAnotherProcess()
{
    qputenv("EZX_ROOT", QFile::encodeName(runtime.path()));
    LockingChild child;
    // The child's lock lives until the child ends.
    QVERIFY(child.start([] { return (new ResidentLock)->take(); }));
    QVERIFY(child.took());
    const qint64 holder = child.pid();

    ResidentLock refused;
    QVERIFY(!refused.take());
    QCOMPARE(refused.holder(), holder);
    QCOMPARE(refused.alreadyRuns(), "velkor: Velkor already runs on this phone as process "
                                        + QByteArray::number(holder) + "; this one exits with status 3");

    child.release();
    ResidentLock next;
    QVERIFY(next.take());
    QCOMPARE(next.holder(), qint64(0));
}

// A lock file that cannot be opened (here a folder in its place) lets the
// program run: it cannot tell, and says nothing.
void tst_ResidentLock::cannotBeMade()
{
    qputenv("EZX_ROOT", QFile::encodeName(runtime.filePath(QStringLiteral("unlockable"))));
    QVERIFY(QDir().mkpath(ResidentLock::path()));
    ResidentLock lock;
    QVERIFY(lock.take());
    QVERIFY(QDir().rmdir(ResidentLock::path()));
}

// The lock's folder may be the shared temporary one: a link planted at the
// lock's path by someone else is never followed, and what it names is left
// as it was.
void tst_ResidentLock::linkPlantedAtItsPath()
{
    qputenv("EZX_ROOT", QFile::encodeName(runtime.filePath(QStringLiteral("planted"))));
    const QString victim = runtime.filePath(QStringLiteral("precious"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("precious\n") == 9);
    file.close();
    QVERIFY(QFile::link(victim, ResidentLock::path()));
    ResidentLock lock;
    QVERIFY(lock.take());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious\n"));
    QVERIFY(QFile::remove(ResidentLock::path()));
}

// In the shared temporary folder another user may make the lock's file
// first, open to all, and hold a lock on it: that file is not this user's
// lock, and Velkor runs.
void tst_ResidentLock::fileOfAnotherUserHeld()
{
    if (geteuid() != 0)
        QSKIP("making a file of another user takes root");
    qputenv("EZX_ROOT", QFile::encodeName(runtime.filePath(QStringLiteral("squatted"))));
    const QByteArray name = QFile::encodeName(ResidentLock::path());
    const int squat = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    QVERIFY(squat >= 0);
    QCOMPARE(fchown(squat, 65534, 65534), 0);
    QCOMPARE(fchmod(squat, 0666), 0);
    LockingChild child;
    QVERIFY(child.start([squat] {
        flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return fcntl(squat, F_SETLK, &lock) == 0;
    }));
    QVERIFY(child.took());
    ResidentLock lock;
    const bool ran = lock.take();
    child.release();
    close(squat);
    QVERIFY(ran);
    QVERIFY(QFile::remove(ResidentLock::path()));
}

QTEST_APPLESS_MAIN(tst_ResidentLock)
#include "tst_ResidentLock.moc"
