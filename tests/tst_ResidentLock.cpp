#include "ResidentLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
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
    int go[2];
    int ready[2];
    QVERIFY(pipe(go) == 0 && pipe(ready) == 0);
    const pid_t holder = fork();
    QVERIFY(holder >= 0);
    if (holder == 0) {
        // Only the parent's end keeps `go` open: a parent that fails and ends lets the child end.
        close(go[1]);
        ResidentLock lock;
        const char taken = lock.take() ? 1 : 0;
        char byte;
        if (write(ready[1], &taken, 1) != 1 || read(go[0], &byte, 1) < 0)
            _exit(2);
        _exit(0);
    }
    char taken = 0;
    QCOMPARE(read(ready[0], &taken, 1), ssize_t(1));
    QCOMPARE(taken, char(1));

    ResidentLock refused;
    QVERIFY(!refused.take());
    QCOMPARE(refused.holder(), qint64(holder));
    QCOMPARE(refused.alreadyRuns(), "velkor: Velkor already runs on this phone as process "
                                        + QByteArray::number(holder) + "; this one exits with status 3");

    QCOMPARE(write(go[1], "x", 1), ssize_t(1));
    int status = 0;
    QCOMPARE(waitpid(holder, &status, 0), holder);
    for (int fd : {go[0], go[1], ready[0], ready[1]})
        close(fd);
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
    int go[2];
    int ready[2];
    QVERIFY(pipe(go) == 0 && pipe(ready) == 0);
    const pid_t holder = fork();
    QVERIFY(holder >= 0);
    if (holder == 0) {
        close(go[1]);
        flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char taken = fcntl(squat, F_SETLK, &lock) == 0 ? 1 : 0;
        char byte;
        if (write(ready[1], &taken, 1) != 1 || read(go[0], &byte, 1) < 0)
            _exit(2);
        _exit(0);
    }
    char taken = 0;
    QCOMPARE(read(ready[0], &taken, 1), ssize_t(1));
    QCOMPARE(taken, char(1));
    ResidentLock lock;
    const bool ran = lock.take();
    QCOMPARE(write(go[1], "x", 1), ssize_t(1));
    int status = 0;
    QCOMPARE(waitpid(holder, &status, 0), holder);
    for (int fd : {go[0], go[1], ready[0], ready[1], squat})
        close(fd);
    QVERIFY(ran);
    QVERIFY(QFile::remove(ResidentLock::path()));
}

QTEST_APPLESS_MAIN(tst_ResidentLock)
#include "tst_ResidentLock.moc"
