#include "ThreadWakeups.h"

#include "TestMachine.h"

#include <QDir>
#include <QFile>

#include <sys/syscall.h>

namespace {

// The contents of one file of that thread's /proc folder; empty when there
// is no such thread or the file cannot be read.
QByteArray taskFile(qint64 pid, const QByteArray& name, const char* file)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile contents(tasks.filePath(task + QLatin1Char('/') + QLatin1String(file)));
        return contents.open(QIODevice::ReadOnly) ? contents.readAll() : QByteArray();
    }
    return QByteArray();
}

} // namespace

qint64 ThreadWakeups::count(qint64 pid, const QByteArray& name)
{
    const QByteArray status = taskFile(pid, name, "status");
    if (status.isEmpty())
        return -1;
    // Voluntary and involuntary switches both end a wait.
    qint64 switches = 0;
    for (const QByteArray& line : status.split('\n')) {
        if (line.contains("ctxt_switches:"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return switches;
}

bool ThreadWakeups::waitsInPoll(qint64 pid, const QByteArray& name)
{
    // Under an emulator /proc shows the emulator's own system call, numbered
    // for the machine underneath: that the thread sleeps is all it tells.
    if (!TestMachine::emulator().isEmpty())
        return asleep(pid, name);
    const QByteArray call = taskFile(pid, name, "syscall");
    if (call.isEmpty())
        return false;
    const int number = call.split(' ').constFirst().toInt();
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

bool ThreadWakeups::asleep(qint64 pid, const QByteArray& name)
{
    // "tid (comm) state ...": the state follows the last ")".
    const QByteArray line = taskFile(pid, name, "stat");
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 1).trimmed().startsWith('S');
}
