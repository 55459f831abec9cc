/*
 * Finds a channel's owner in two steps: the bus names the connection holding the channel, then
 * that connection's process id is looked up. The first is asked anew each time, as a channel can
 * change hands; the second is remembered.
 */
#include "QCopOwner.h"

#include "QCopChannel.h"

#include <QDBusMessage>
#include <QHash>
#include <QVariant>

namespace {

// A connection keeps its process for life: learnt once per bus connection.
// Bounded: connections come and go over a long uptime.
const qsizetype maxKnown = 512;

struct KnownProcesses
{
    int connectionCount = -1;
    QHash<QString, qint64> pids;
};

qint64 processOf(const QString& unique)
{
    static KnownProcesses known;
    // Unique names mean something on one bus only, so a new connection empties the table. At 512
    // entries the next call empties it too, even for a known name.
    if (known.connectionCount != QCopChannel::connectionCount() || known.pids.size() >= maxKnown) {
        known.pids.clear();
        known.connectionCount = QCopChannel::connectionCount();
    }
    const auto found = known.pids.constFind(unique);
    if (found != known.pids.constEnd())
        return *found;
    const QDBusMessage reply = QCopChannel::callBus("GetConnectionUnixProcessID", {unique});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const qint64 pid = reply.arguments().constFirst().toLongLong();
    // A failed look-up is not kept, so the next call asks again.
    if (pid > 0)
        known.pids.insert(unique, pid);
    return pid;
}

} // namespace

QCopOwner QCopOwner::of(const QByteArray& channel)
{
    QCopOwner owner;
    const QDBusMessage reply = QCopChannel::callBus("GetNameOwner", {QCopChannel::busName(channel)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return owner;
    const QString unique = reply.arguments().constFirst().toString();
    const qint64 pid = processOf(unique);
    if (pid > 0) {
        owner.unique = unique;
        owner.pid = pid;
    }
    return owner;
}
