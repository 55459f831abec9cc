/*
 * Finds a thread by its name under /proc and adds up its context switches. The first thread of
 * that name counts; one that ends during the search is passed over.
 */
#include "ThreadWakeups.h"

#include <QDir>
#include <QFile>

qint64 ThreadWakeups::count(qint64 pid, const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        // Voluntary and involuntary switches both end a wait.
        qint64 switches = 0;
        // The text matches both the voluntary and the nonvoluntary line: 40 and 2 give 42.
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        return switches;
    }
    return -1;
}
