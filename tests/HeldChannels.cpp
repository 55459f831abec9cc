/*
 * Starts a child process for each listed pid and reaches it through its pipes and its application
 * channel. hold() files the child twice under the listed pid: the process in holders, its real pid
 * in standIns. real() and rewrite() translate through standIns, messagesTo() goes through holders,
 * so a pid has to be held before a listing is rewritten or its messages are asked for.
 */
#include "HeldChannels.h"

#include "QCopChannel.h"
#include "TestPhone.h"
#include "ZApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

HeldChannels::~HeldChannels()
{
    for (const auto& p : std::as_const(holders)) {
        // The holder quits when its stdin ends, so closing the pipe asks for an orderly exit; one
        // that has not ended after 5 s is killed.
        p->closeWriteChannel();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished();
        }
    }
}

qint64 HeldChannels::hold(qint64 listed)
{
    // This has to come right before the start: a process or thread begun in between would take the
    // pid.
    if (qEnvironmentVariable("VELKOR_PID_NAMESPACE") == QLatin1String("1"))
        TestPhone::giveNextPid(listed);
    auto holder = std::make_shared<QProcess>();
    holder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder->start(QStringLiteral(VELKOR_CHANNEL_HOLDER), QStringList());
    if (!holder->waitForStarted() || !holder->waitForReadyRead(10000))
        return 0;
    holder->readAll();
    const qint64 pid = holder->processId();
    holders.insert(listed, holder);
    standIns.insert(listed, pid);
    TestPhone::waitUntilScannable(pid);
    // Seen here too: the bus's news reach this process between passes.
    const QByteArray channel = ZApplication::applicationChannel(pid);
    const QDeadlineTimer deadline(10000);
    while (QCopChannel::ownerProcess(channel) != pid && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pid;
}

bool HeldChannels::holdAll(QList<qint64> listed)
{
    // A holder's first thread takes the pid after its own: highest first,
    // so that it takes none that a later holder is to have.
    std::sort(listed.begin(), listed.end(), std::greater<qint64>());
    bool all = true;
    // hold() stands to the left of && so that one failure does not keep the remaining pids from
    // being started.
    for (qint64 pid : listed)
        all = hold(pid) > 0 && all;
    return all;
}

QList<QByteArray> HeldChannels::messagesTo(qint64 listed)
{
    QList<QByteArray> messages;
    const std::shared_ptr<QProcess> holder = holders.value(listed);
    if (!holder)
        return messages;
    QCopChannel::send(ZApplication::applicationChannel(holder->processId()), "marker()");
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (!holder->canReadLine() && !holder->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        while (holder->canReadLine()) {
            const QByteArray line = holder->readLine().trimmed();
            if (line == "got marker()")
                return messages;
            // "got raise()" is listed as "raise()"; a line without the prefix, such as "ready", is
            // passed over.
            if (line.startsWith("got "))
                messages.append(line.mid(4));
        }
    }
    // Reached on a timeout or when the holder has ended: the extra entry tells a broken-off look
    // from one that found no messages.
    messages.append("(no marker)");
    return messages;
}

QList<int> HeldChannels::real(const QList<int>& listed) const
{
    QList<int> out;
    for (int pid : listed)
        out.append(int(real(qint64(pid))));
    return out;
}

// With 120 held by process 4711, "root 120 S" becomes "root 4711 S". A heading or a line with
// fewer than two fields gives no number and stays as it is. Nothing is padded, so the columns
// after a replaced pid may shift.
QByteArray HeldChannels::rewrite(const QByteArray& psOutput) const
{
    QList<QByteArray> lines = psOutput.split('\n');
    for (QByteArray& line : lines) {
        // The second field, where it starts and ends.
        qsizetype at = 0;
        while (at < line.size() && line.at(at) == ' ')
            ++at;
        while (at < line.size() && line.at(at) != ' ')
            ++at;
        while (at < line.size() && line.at(at) == ' ')
            ++at;
        qsizetype end = at;
        while (end < line.size() && line.at(end) != ' ')
            ++end;
        bool ok = false;
        const qint64 pid = line.mid(at, end - at).toLongLong(&ok);
        if (ok && standIns.contains(pid))
            line.replace(at, end - at, QByteArray::number(standIns.value(pid)));
    }
    return lines.join('\n');
}
