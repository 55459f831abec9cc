/*
 * Builds the temporary phone from two directories: one becomes EZX_ROOT, the other holds a shell
 * script named ps and the files that steer it. setPsOutput() writes the script and puts its
 * directory first on PATH, holdPs() and psRuns() talk to it through a mark file and a log, and the
 * destructor restores both variables. These are process-wide, so objects alive together must be
 * destroyed in reverse order.
 */
#include "TestPhone.h"

#include "ProcessIdentity.h"
#include "QCopChannel.h"
#include "ZApplication.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <unistd.h>

TestPhone::TestPhone()
{
    if (!dir.isValid() || !bin.isValid())
        qFatal("cannot make temporary directories");
    // Kept apart from the value so that the destructor unsets a variable that was unset instead of
    // leaving it empty.
    hadRoot = qEnvironmentVariableIsSet("EZX_ROOT");
    savedRoot = qgetenv("EZX_ROOT");
    savedPath = qgetenv("PATH");
    qputenv("EZX_ROOT", dir.path().toLocal8Bit());
}

TestPhone::~TestPhone()
{
    if (hadRoot)
        qputenv("EZX_ROOT", savedRoot);
    else
        qunsetenv("EZX_ROOT");
    qputenv("PATH", savedPath);
}

void TestPhone::writeFile(const QString& phonePath, const QByteArray& content) const
{
    const QString file = path(phonePath);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file));
}

void TestPhone::setPsOutput(const QByteArray& output)
{
    const QString outputFile = bin.filePath(QStringLiteral("ps-output"));
    QFile out(outputFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(output) != output.size())
        qFatal("cannot write %s", qPrintable(outputFile));
    out.close();

    QFile script(bin.filePath(QStringLiteral("ps")));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the fake ps");
    // Counted as it starts; a held one prints nothing until let go.
    script.write("#!/bin/sh\necho run >> '" + bin.filePath(QStringLiteral("ps-runs")).toLocal8Bit()
                 + "'\nwhile [ -e '" + bin.filePath(QStringLiteral("ps-held")).toLocal8Bit()
                 + "' ]; do sleep 0.01; done\nexec cat '" + outputFile.toLocal8Bit() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Built from savedPath, not the current PATH, so repeated calls do not add the directory
    // again.
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + savedPath);
}

void TestPhone::holdPs(bool held) const
{
    QFile mark(bin.filePath(QStringLiteral("ps-held")));
    if (held ? !mark.open(QIODevice::WriteOnly) : (mark.exists() && !mark.remove()))
        qFatal("cannot %s the fake ps", held ? "hold" : "let go");
}

int TestPhone::psRuns() const
{
    QFile runs(bin.filePath(QStringLiteral("ps-runs")));
    // One line per start; before the first run there is no file, which counts as 0.
    return runs.open(QIODevice::ReadOnly) ? int(runs.readAll().count('\n')) : 0;
}

void TestPhone::useRealPs()
{
    qputenv("PATH", savedPath);
}

QByteArray TestPhone::fixture(const QString& name)
{
    QFile in(QStringLiteral(VELKOR_TEST_DATA "/") + name);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return in.readAll();
}

std::unique_ptr<QCopChannel> TestPhone::holdApplicationChannel(qint64 pid)
{
    return std::make_unique<QCopChannel>(ZApplication::applicationChannel(pid));
}

void TestPhone::waitUntilScannable(qint64 pid)
{
    // /proc/uptime counts on the clock of the start times, in seconds.
    const auto now = [] {
        QFile uptime(QStringLiteral("/proc/uptime"));
        if (!uptime.open(QIODevice::ReadOnly))
            return qint64(-1);
        const double seconds = uptime.readAll().split(' ').constFirst().toDouble();
        return qint64(std::floor(seconds * double(sysconf(_SC_CLK_TCK))));
    };
    const QDeadlineTimer deadline(1000);
    // With 100 ticks a second, an uptime of 12.5 s is tick 1250; a process started in tick 1250 is
    // waited for until 1251, for about a second at most.
    while (!deadline.hasExpired() && now() <= ProcessIdentity::startTime(pid))
        QThread::msleep(1);
}

bool TestPhone::giveNextPid(qint64 pid)
{
    QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    // The kernel hands out the number after the last one: for 500 this writes 499. A pid in use is
    // skipped, and a process started in between takes the number.
    return last.open(QIODevice::WriteOnly) && last.write(QByteArray::number(pid - 1)) > 0;
}
