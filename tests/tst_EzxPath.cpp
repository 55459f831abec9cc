#include "EzxPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

class tst_EzxPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resolve_data();
    void resolve();
    void open_data();
    void open();

private:
    // "phone" (a phone's root), and beside it "outside" and "phone2", whose
    // name starts with the root's.
    QTemporaryDir dir;
};

namespace {

// From here on this process's openat2() fails with error, as on kernels
// before 5.6 (ENOSYS) and under sandboxes whose filters predate the call
// (EPERM). Whether that took: the call is tried.
bool refuseOpenat2(int error)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{sizeof filter / sizeof filter[0], filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
        || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return false;
    open_how how = {};
    how.flags = O_RDONLY | O_CLOEXEC;
    return syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how) == -1 && errno == error;
}

// What EzxPath::open() gives for path, in a child process where openat2()
// fails with refusal (0: where it works): the file's first bytes, empty when
// it was not opened, or "no filter" when the refusal could not be set up.
QByteArray openedContent(const QString& path, int refusal)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        char buffer[64];
        ssize_t size = 0;
        if (refusal && !refuseOpenat2(refusal)) {
            size = ssize_t(sizeof "no filter" - 1);
            memcpy(buffer, "no filter", size_t(size));
        } else if (const int fd = EzxPath::open(path); fd >= 0) {
            size = qMax<ssize_t>(::read(fd, buffer, sizeof buffer), 0);
        }
        const bool written = ::write(fds[1], buffer, size_t(size)) == size;
        _exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray content;
    char buffer[64];
    for (ssize_t size; (size = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        content.append(buffer, size);
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return content;
}

} // namespace

void tst_EzxPath::initTestCase()
{
    QVERIFY(dir.isValid());
    const QString phone = dir.filePath("phone");
    const QString outside = dir.filePath("outside");
    const QString sibling = dir.filePath("phone2");
    QVERIFY(QDir().mkpath(phone + "/usr") && QDir().mkpath(outside) && QDir().mkpath(sibling));
    for (const QString& file : {phone + "/usr/inside", outside + "/secret", sibling + "/secret"}) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.endsWith("secret") ? "outside" : "inside");
    }
    QVERIFY(QFile::link("inside", phone + "/usr/near"));
    QVERIFY(QFile::link(outside + "/secret", phone + "/usr/far"));
    QVERIFY(QFile::link("../../outside/secret", phone + "/usr/climbing"));
    QVERIFY(QFile::link(outside, phone + "/usr/folder"));
    QVERIFY(QFile::link(sibling + "/secret", phone + "/usr/sibling"));
    QVERIFY(QFile::link("../../phone2/secret", phone + "/usr/climbing-to-sibling"));
    QVERIFY(QFile::link(sibling, phone + "/usr/sibling-folder"));
}

void tst_EzxPath::resolve_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("phonePath");
    QTest::addColumn<QString>("expected");

    QTest::newRow("real phone") << QString() << "/proc/kmsg" << "/proc/kmsg";
    QTest::newRow("simulated") << "/tmp/phone" << "/proc/kmsg" << "/tmp/phone/proc/kmsg";
    QTest::newRow("root with slash") << "/tmp/phone/" << "/usr/SYSqtapp" << "/tmp/phone/usr/SYSqtapp";
    // The first ".." cancels mmc and the second has nothing left to climb from, so /etc/passwd
    // remains and the root is put before it.
    QTest::newRow("dot-dot stays inside") << "/tmp/phone" << "/mmc/../../etc/passwd"
                                          << "/tmp/phone/etc/passwd";
    QTest::newRow("doubled slashes") << "/tmp/phone" << "//usr//x" << "/tmp/phone/usr/x";
    QTest::newRow("relative, from the phone's root") << "/tmp/phone" << "icons/a.png"
                                                     << "/tmp/phone/icons/a.png";
    QTest::newRow("relative dot-dot stays inside") << "/tmp/phone" << "../../etc/passwd"
                                                   << "/tmp/phone/etc/passwd";
    QTest::newRow("relative on the phone untouched") << QString() << "icons/a.png" << "icons/a.png";
    QTest::newRow("empty untouched") << "/tmp/phone" << "" << "";
}

void tst_EzxPath::resolve()
{
    QFETCH(QString, root);
    QFETCH(QString, phonePath);
    QFETCH(QString, expected);
    // A null root means that the variable is unset, which differs from one set to an empty text;
    // the rows for the real phone therefore use QString().
    if (root.isNull())
        qunsetenv("EZX_ROOT");
    else
        qputenv("EZX_ROOT", root.toLocal8Bit());
    QCOMPARE(EzxPath::resolve(phonePath), expected);
    qunsetenv("EZX_ROOT");
}

void tst_EzxPath::open_data()
{
    QTest::addColumn<bool>("simulated"); // EZX_ROOT names the phone folder
    QTest::addColumn<QString>("phonePath");
    QTest::addColumn<QByteArray>("content"); // empty: not opened
    QTest::addColumn<int>("refusal"); // openat2() fails with this error; 0: it works

    // Each case also where openat2() is refused, as older kernels and
    // sandboxes do: the check of the file opened must refuse the same.
    const QList<QPair<const char*, int>> kernels{{"", 0}, {", openat2 refused with ENOSYS", ENOSYS},
                                                 {", openat2 refused with EPERM", EPERM}};
    for (const auto& [kernel, refusal] : kernels) {
        const auto row = [&](const char* tag, const QString& path, const char* content) {
            QTest::addRow("%s%s", tag, kernel) << true << path << QByteArray(content) << refusal;
        };
        row("file inside", "/usr/inside", "inside");
        row("link to a file beside it", "/usr/near", "inside");
        row("link to a file outside the root", "/usr/far", "");
        row("link climbing out of the root", "/usr/climbing", "");
        row("file in a folder linked from outside", "/usr/folder/secret", "");
        // "phone2" is not inside "phone", whatever its name starts with.
        row("link into a sibling named like the root", "/usr/sibling", "");
        row("link climbing into a sibling named like the root", "/usr/climbing-to-sibling", "");
        row("file in a sibling named like the root, linked", "/usr/sibling-folder/secret", "");
        row("missing", "/usr/none", "");
    }
    // On the phone, paths are used as they stand.
    QTest::newRow("real phone follows links") << false << dir.filePath("phone/usr/far")
                                              << QByteArray("outside") << 0;
}

void tst_EzxPath::open()
{
    QFETCH(bool, simulated);
    QFETCH(QString, phonePath);
    QFETCH(QByteArray, content);
    QFETCH(int, refusal);
    if (simulated)
        qputenv("EZX_ROOT", QFile::encodeName(dir.filePath("phone")));
    else
        qunsetenv("EZX_ROOT");
    const QByteArray opened = openedContent(EzxPath::resolve(phonePath), refusal);
    qunsetenv("EZX_ROOT");
    if (opened == "no filter")
        QSKIP("this machine lets no process filter its system calls");
    QCOMPARE(opened, content);
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(tst_EzxPath)
#include "tst_EzxPath.moc"
