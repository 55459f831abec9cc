#include "QCopChannel.h"

#include "BusHandshake.h"
#include "QCopOwner.h"
#include "ReplyBudget.h"
#include "RetrySchedule.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVarLengthArray>

#include <atomic>

namespace {

const char* const interfaceName = "velkor.QCop";
const char* const memberName = "message";
// A bus that answers slowly must not freeze the phone's GUI for long: one
// call waits this long at most, and a bus that lets it expire is taken for
// gone (the connection is replaced).
const int busTimeoutMs = 500;
// How long a bus has to complete the connection's handshake.
const int handshakeMs = 1000;
// Without an event loop to mark the end of a pass, a liveness check expires by age.
const qint64 checkMaxAgeMs = 250;
// QCop messages carry a few bytes; a larger one is dropped unread.
const qsizetype maxMessageBytes = 1024 * 1024;
// What may wait for the GUI thread, all channels together; more is dropped.
// Far below the 63 MiB past which the bus library stops reading.
const qsizetype inFlightBudget = 4 * 1024 * 1024;

bool isPlainByte(unsigned u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

// "_" followed by two hex digits for every byte outside [A-Za-z0-9]; the
// output only uses [A-Za-z0-9_] and "_" always starts an escape, so distinct
// channels give distinct names, valid both as a bus-name element and as an
// object-path element. One buffer, one allocation.
using NameBuffer = QVarLengthArray<char, 128>;

void escapeInto(NameBuffer& out, const QByteArray& channel, const char* prefix)
{
    static const char hex[] = "0123456789abcdef";
    for (const char* p = prefix; *p; ++p)
        out.append(*p);
    out.append('c');
    for (const char c : channel) {
        const auto u = static_cast<unsigned char>(c);
        if (isPlainByte(u)) {
            out.append(c);
        } else {
            out.append('_');
            out.append(hex[u >> 4]);
            out.append(hex[u & 15]);
        }
    }
}

QByteArray escape(const QByteArray& channel, const char* prefix)
{
    NameBuffer out;
    escapeInto(out, channel, prefix);
    return QByteArray(out.constData(), out.size());
}

const char* const busPrefix = "velkor.qcop.";

int lowerHexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The channel whose bus name `service` is: escape()'s inverse, read once
// when a name changes hands so that a question asks the owner table by
// channel without escaping anything. False for any name escape() never
// makes (another prefix, a stray "_", upper-case hex, an escaped letter or
// digit): no channel has that name, so no question may find it.
bool channelOf(const QString& service, QByteArray& channel)
{
    const QLatin1String head("velkor.qcop.c");
    if (!service.startsWith(head))
        return false;
    channel.clear();
    channel.reserve(service.size() - head.size());
    for (qsizetype i = head.size(); i < service.size(); ++i) {
        const char16_t c = service.at(i).unicode();
        if (isPlainByte(c)) {
            channel.append(char(c));
            continue;
        }
        if (c != '_' || i + 2 >= service.size())
            return false;
        const int high = lowerHexDigit(service.at(i + 1).unicode());
        const int low = lowerHexDigit(service.at(i + 2).unicode());
        if (high < 0 || low < 0 || isPlainByte(unsigned(high * 16 + low)))
            return false;
        channel.append(char(high * 16 + low));
        i += 2;
    }
    return true;
}

// --- The bus connection, and what arrives on it ------------------------------

QDBusConnection bus();
bool busConnected();
void busStalled();

QDBusMessage busCall(const char* method, const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
    call.setArguments(args);
    if (!busConnected())
        return call.createErrorReply(QDBusError::Disconnected, QStringLiteral("no bus"));
    const QDBusMessage reply = bus().call(call, QDBus::Block, busTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout")))
        busStalled();
    return reply;
}

// The channels of this process: who listens, by object path. GUI thread only.
struct Endpoint
{
    QByteArray channel;
    QList<QPointer<QCopChannel>> listeners;
};

// Never destroyed: channels may outlive static destruction (a program that
// leaves its application object to the process's exit), and must then still
// find their endpoints.
QHash<QByteArray, Endpoint*>& endpoints()
{
    static auto* all = new QHash<QByteArray, Endpoint*>;
    return *all;
}

std::atomic<qsizetype> inFlight{0};

// Replies this connection sends to calls, a burst and then a rate (see
// ReplyBudget): a reply waits in the connection until the bus reads it, and
// peers that flood with calls and never read their replies keep the bus
// busy and slow to read. A legitimate caller never comes near.
const int replyBurst = 256;
const int repliesPerSecond = 64;

// Receives every call to every path of this connection, on the bus's own
// thread, so that no message of the bus library waits for the GUI thread:
// one that stays in flight counts against the bus library's limit, and a
// limit reached there stops the connection for good. What a channel takes
// is copied out, within the budget, and handed to the GUI thread.
class Dispatcher : public QDBusVirtualObject
{
public:
    explicit Dispatcher(QObject* gui) : gui(gui), replies(replyBurst, repliesPerSecond) { clock.start(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The bus library has read and decoded the message by now, whatever
        // its size: what the guards bound is what is copied out of it and
        // waits for the GUI thread. A message larger than 1 MiB, all its
        // arguments counted, is not handed on.
        const QList<QVariant> args = message.arguments();
        qsizetype bytes = 0;
        for (const QVariant& a : args) {
            if (a.metaType() == QMetaType::fromType<QByteArray>())
                bytes += a.toByteArray().size();
            else if (a.metaType() == QMetaType::fromType<QString>())
                bytes += a.toString().size();
        }
        if (bytes > maxMessageBytes)
            return true;
        const bool reply = message.isReplyRequired() && replies.take(clock.elapsed());
        if (message.member() != QLatin1String(memberName)
            || (!message.interface().isEmpty() && message.interface() != QLatin1String(interfaceName))
            || message.signature() != QLatin1String("say"))
            return !reply; // not handled: the bus library answers with an error
        if (reply)
            connection.send(message.createReply());
        if (inFlight.fetch_add(bytes) + bytes > inFlightBudget) {
            inFlight -= bytes;
            return true;
        }
        const QByteArray path = message.path().toLatin1();
        const QByteArray msg = args.at(0).toString().toLatin1();
        const QByteArray data = args.at(1).toByteArray();
        QMetaObject::invokeMethod(gui, [path, msg, data, bytes] {
            inFlight -= bytes;
            const Endpoint* endpoint = endpoints().value(path);
            if (!endpoint)
                return;
            const auto current = endpoint->listeners;
            for (const auto& l : current)
                if (l)
                    emit l->received(msg, data);
        }, Qt::QueuedConnection);
        return true;
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"velkor.QCop\">"
                              "<method name=\"message\">"
                              "<arg name=\"msg\" type=\"s\" direction=\"in\"/>"
                              "<arg name=\"data\" type=\"ay\" direction=\"in\"/>"
                              "</method></interface>");
    }

private:
    QObject* gui;
    QElapsedTimer clock;
    ReplyBudget replies; // the bus's thread only
};

// Which process holds each QCop channel on the bus, kept up to date from the
// bus's NameOwnerChanged signal, so that a scan asks the bus nothing per
// process. Consistent within one event-loop pass (the bus's news arrive
// between passes); this process's own registrations show at once. The first
// question of a pass checks that the bus still answers; the others of that
// pass take its word, and so do those of later passes while a scan holds the
// check. Filed by channel, so that a question costs one lookup.
class OwnerTable : public QObject
{
    Q_OBJECT

public:
    struct Owner
    {
        QString unique; // empty until known
        qint64 pid = 0; // 0 until known
    };

    bool contains(const QByteArray& channel)
    {
        return live() && owners.contains(channel);
    }

    qint64 pidOf(const QByteArray& channel)
    {
        if (!live())
            return 0;
        const auto found = owners.find(channel);
        if (found == owners.end())
            return 0;
        if (found->pid == 0) {
            // The bus's answer is still on its way: ask at once.
            const QDBusMessage reply = busCall("GetConnectionUnixProcessID",
                                               {QString::fromLatin1(escape(channel, busPrefix))});
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const auto again = owners.find(channel);
                if (again != owners.end())
                    again->pid = reply.arguments().constFirst().toLongLong();
                return again != owners.end() ? again->pid : 0;
            }
            return 0;
        }
        return found->pid;
    }

    void addOwn(const QByteArray& channel, const QString& unique)
    {
        owners.insert(channel, {unique, QCoreApplication::applicationPid()});
        pids.insert(unique, QCoreApplication::applicationPid());
    }
    void remove(const QByteArray& channel) { owners.remove(channel); }

    // A fresh connection: what the old bus said counts for nothing, unique
    // names included (a restarted bus gives them out again).
    void reset(const QDBusConnection& connection)
    {
        owners.clear();
        pids.clear();
        ++generation;
        checked = false;
        if (!connection.isConnected())
            return;
        hookEventLoop();
        QDBusConnection(connection).connect(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
            SLOT(changed(QString, QString, QString)));
        const QDBusMessage reply = busCall("ListNames");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        QByteArray channel;
        for (const QString& n : reply.arguments().constFirst().toStringList()) {
            if (channelOf(n, channel) && !owners.contains(channel)) {
                owners.insert(channel, {});
                askPid(channel, n);
            }
        }
    }

    void clear()
    {
        owners.clear();
        pids.clear();
        ++generation;
        checked = false;
    }

    // The connection went: the next question checks again, in this pass too.
    void connectionLost() { checked = false; }

    void holdCheck(bool held)
    {
        holds += held ? 1 : -1;
        if (holds == 0)
            checked = false;
    }

    // The pid of a connection is its process's for life (on this bus).
    void pidKnown(const QString& unique, qint64 pid)
    {
        if (pid > 0)
            pids.insert(unique, pid);
    }

private slots:
    void changed(const QString& service, const QString&, const QString& newOwner)
    {
        QByteArray channel;
        if (!channelOf(service, channel))
            return;
        if (newOwner.isEmpty()) {
            owners.remove(channel);
            return;
        }
        const qint64 pid = pids.value(newOwner);
        owners.insert(channel, {newOwner, pid});
        if (pid == 0)
            askPid(channel, newOwner);
    }

private:
    // Asks for the pid of `who` (a unique name, or the channel's bus name
    // itself), and files it under `channel` if that still has the same owner.
    void askPid(const QByteArray& channel, const QString& who)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        call.setArguments({who});
        const QString expected = owners.value(channel).unique;
        const int asked = generation;
        auto* pending = new QDBusPendingCallWatcher(bus().asyncCall(call, busTimeoutMs), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this, channel, who, expected, asked](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            // An earlier bus's answer: its unique names may be given out again.
            if (reply.isError() || asked != generation)
                return;
            const qint64 pid = reply.value();
            if (who.startsWith(QLatin1Char(':')))
                pidKnown(who, pid);
            const auto found = owners.find(channel);
            if (found != owners.end() && found->unique == expected && found->pid == 0)
                found->pid = pid;
        });
    }

    // Once per pass (or a fraction of a second without a loop), a round trip
    // to the bus: one that stopped answering or reading is replaced. The
    // rest of the pass is asked for every process of a scan: it takes the
    // check's word, unless the connection was lost or replaced since.
    bool live()
    {
        if (checked && ((hooked || holds > 0) || age.elapsed() <= checkMaxAgeMs))
            return liveAtCheck;
        if (!busConnected())
            return false;
        checked = true;
        age.start();
        const bool answered = busCall("GetId").type() == QDBusMessage::ReplyMessage;
        // The bus's news sent before its reply are queued for us by now:
        // take them in, so that the pass sees the bus as it answered.
        if (answered)
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        // One answer for the whole pass: an error reply counts as no bus
        // for every question of it, not only the first.
        liveAtCheck = answered && checked && busConnected();
        return liveAtCheck;
    }

    // The dispatcher wakes up at the start of every pass: the next question
    // after that checks the bus again.
    void hookEventLoop()
    {
        if (hooked)
            return;
        auto* app = QCoreApplication::instance();
        auto* dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
        if (!dispatcher)
            return;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            if (holds == 0)
                checked = false;
        });
        QObject::connect(dispatcher, &QObject::destroyed, this, [this] { hooked = false; });
        hooked = true;
    }

    QHash<QByteArray, Owner> owners;
    QHash<QString, qint64> pids;
    QElapsedTimer age;
    int generation = 0; // one a connection
    bool checked = false;
    bool liveAtCheck = false;
    bool hooked = false;
    int holds = 0; // scans under way that take one check for all their passes
};

// RequestName flags: queue behind an existing owner, never take over.
const uint allowQueueing = 0;
// RequestName replies: the name is ours.
const uint primaryOwner = 1;
const uint alreadyOwner = 4;

// Reconnecting after a loss: first soon (the bus that dropped us may still be
// there), then less and less often while it stays away, never more than this
// far apart. Soon again only after a connection has served this long: a peer
// that answers the first calls and then stalls is tried less and less often.
const int firstRetryMs = 100;
const int maxRetryMs = 2000;
const qint64 servedMs = 10000;

// A connection under `name` to the bus at `address`, made on the calling
// thread: only once the bus has answered its handshake, and kept only if
// the bus then answers a call. The bus library waits for its own handshake
// without a limit: no thread that must answer anything calls this.
bool connectChecked(const QString& address, const QString& name)
{
    if (!BusHandshake::answers(address, handshakeMs))
        return false;
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (bus.isConnected()) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        // Any answer counts, an error too (a bus that refuses the call by
        // policy still answers); a call it lets expire does not.
        const QDBusMessage reply = bus.call(call, QDBus::Block, busTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage
            || (reply.type() == QDBusMessage::ErrorMessage
                && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply")
                && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.Timeout")
                && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.Disconnected")))
            return true;
    }
    QDBusConnection::disconnectFromBus(name);
    return false;
}

class BusLink;
BusLink* existing();

// The one bus connection QCop uses, found as the bus library finds the
// session bus. When the bus drops it (the daemon went, or threw us out), or
// stops answering, a timer tries a fresh connection to the same address
// until a bus answers again, and then registers every live channel anew. A
// connection is made on a thread of its own (a peer that accepts and never
// answers costs the GUI thread nothing) and taken only once the bus has
// answered a call on it. A thread that cannot start is tried again on the
// same schedule. In between there is no connection, and nothing waits on
// one; while connected, no timer runs.
class BusLink : public QObject
{
    Q_OBJECT

public:
    BusLink() : dispatcher(new Dispatcher(this))
    {
        retry.setSingleShot(true);
        connect(&retry, &QTimer::timeout, this, &BusLink::reconnect);
        overstay.setSingleShot(true);
        connect(&overstay, &QTimer::timeout, this, [this] { unstick(false); });
        // At the end, an attempt held in the bus library must not hold the exit.
        qAddPostRoutine([] {
            if (BusLink* l = existing())
                l->unstick(true);
        });
        table = new OwnerTable;
        table->setParent(this);
    }

    // At start-up nothing else runs yet: the first connection is waited
    // for here, as long as its checks may take at most. One that takes
    // longer is taken when it is made.
    void start()
    {
        reconnect();
        if (attempt && attempt->wait(QDeadlineTimer(handshakeMs + busTimeoutMs)))
            attemptEnded(attempts);
    }

    QDBusConnection connection() const { return QDBusConnection(name); }

    bool isConnected()
    {
        if (up && connection().isConnected())
            return true;
        lost();
        return false;
    }

    int count() const { return taken; }
    OwnerTable& owners() { return *table; }

    // The bus stopped answering: leave the connection now, connect anew later.
    void stalled()
    {
        if (!up)
            return;
        table->clear();
        lost();
    }

public slots:
    // Also the connection's own "Disconnected" handler: replace it later,
    // from the event loop.
    void lost()
    {
        if (up && served.isValid())
            schedule.lost(served.elapsed());
        up = false;
        table->connectionLost();
        if (retry.isActive() || attempt || !QCoreApplication::instance())
            return;
        retry.start(schedule.delayMs());
    }

private:
    // The attempt's connection, now that the bus has answered on it.
    void open()
    {
        QDBusConnection bus = connection();
        if (!bus.isConnected()) {
            lost();
            return;
        }
        up = true;
        ++taken;
        served.start();
        bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                    QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                    this, SLOT(lost()));
        // Calls are handled where the bus library reads them.
        bus.registerVirtualObject(QStringLiteral("/"), dispatcher, QDBusConnection::SubPath);
        if (dispatcher->thread() == thread() && bus.interface())
            dispatcher->moveToThread(bus.interface()->thread());
        table->reset(bus);
        for (auto it = endpoints().cbegin(); it != endpoints().cend() && up; ++it)
            registerOnBus((*it)->channel);
    }

    void reconnect()
    {
        QDBusConnection::disconnectFromBus(name);
        table->clear();
        served.invalidate();
        schedule.tried();
        const QString address = QCopChannel::busAddress();
        if (address.isEmpty()) {
            lost();
            return;
        }
        const int id = ++attempts;
        name = QStringLiteral("velkor-qcop-%1").arg(id);
        attemptAddress = address;
        overstay.start(handshakeMs + 2 * busTimeoutMs);
        attempt = QThread::create([this, address, name = name] { answered = connectChecked(address, name); });
        connect(attempt, &QThread::finished, this, [this, id] { attemptEnded(id); });
        attempt->start();
        if (!attempt->isRunning() && !attempt->isFinished()) {
            // No thread to be had (a process or memory limit): tried again
            // on the same schedule.
            overstay.stop();
            delete attempt;
            attempt = nullptr;
            lost();
        }
    }

    // An attempt that takes longer than its checks may is held in the bus
    // library's handshake, which it waits for without a limit, holding the
    // library's one thread (every later connection, and the exit, wait for
    // it): end it, and look again a little later (or, at the end, wait for
    // it a little). Its connection is the only one of this process to the
    // bus's address while it runs: our own check's is closed by then.
    void unstick(bool atEnd)
    {
        if (!attempt || attempt->isFinished())
            return;
        BusHandshake::shutDownConnectionsTo(attemptAddress);
        if (atEnd)
            attempt->wait(QDeadlineTimer(busTimeoutMs));
        else
            overstay.start(busTimeoutMs);
    }

    // Once per attempt, when its thread has ended.
    void attemptEnded(int id)
    {
        if (id != attempts || !attempt)
            return;
        overstay.stop();
        attempt->deleteLater();
        attempt = nullptr;
        if (answered)
            open();
        else
            lost();
    }

public:
    void registerOnBus(const QByteArray& channel)
    {
        const QByteArray service = escape(channel, busPrefix);
        const QDBusMessage reply = busCall("RequestName", {QString::fromLatin1(service), allowQueueing});
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const uint result = reply.arguments().constFirst().toUInt();
            if (result == primaryOwner || result == alreadyOwner)
                table->addOwn(channel, connection().baseService());
        }
    }

private:
    Dispatcher* dispatcher; // never deleted: it may live on the bus's thread
    OwnerTable* table;
    QString name;
    QTimer retry;
    QTimer overstay; // while an attempt runs
    QString attemptAddress;
    QElapsedTimer served; // since the connection was taken
    QThread* attempt = nullptr;
    std::atomic<bool> answered{false};
    bool up = false;
    RetrySchedule schedule{firstRetryMs, maxRetryMs, servedMs};
    int attempts = 0;
    int taken = 0; // connections taken
};

// Lives as long as the process. Set before it connects: connecting asks
// the bus through link() already.
BusLink* linkMade = nullptr;

BusLink& link()
{
    if (!linkMade) {
        linkMade = new BusLink;
        linkMade->start();
    }
    return *linkMade;
}

BusLink* existing()
{
    return linkMade;
}

QDBusConnection bus()
{
    return link().connection();
}

bool busConnected()
{
    return link().isConnected();
}

void busStalled()
{
    link().stalled();
}

} // namespace

// The session bus as the bus library finds it: the environment's address,
// or else the user's runtime folder's socket. A bus restarted on the same
// address has a new guid and is still the phone's bus: the guid is left out.
QString QCopChannel::busAddress()
{
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return QString();
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    }
    QStringList parts = address.split(QLatin1Char(','));
    parts.removeIf([](const QString& p) { return p.startsWith(QLatin1String("guid=")); });
    return parts.join(QLatin1Char(','));
}

QString QCopChannel::busName(const QByteArray& channel)
{
    return QString::fromLatin1(escape(channel, busPrefix));
}

QString QCopChannel::objectPath(const QByteArray& channel)
{
    return QString::fromLatin1(escape(channel, "/"));
}

QCopChannel::QCopChannel(const QByteArray& channel, QObject* parent)
    : QObject(parent), name(channel)
{
    Endpoint*& endpoint = endpoints()[escape(name, "/")];
    if (!endpoint) {
        endpoint = new Endpoint{name, {}};
        if (busConnected())
            link().registerOnBus(name);
    }
    endpoint->listeners.append(this);
}

QCopChannel::~QCopChannel()
{
    auto found = endpoints().find(escape(name, "/"));
    if (found == endpoints().end())
        return;
    Endpoint* endpoint = *found;
    endpoint->listeners.removeAll(this);
    endpoint->listeners.removeAll(nullptr);
    if (!endpoint->listeners.isEmpty())
        return;
    endpoints().erase(found);
    delete endpoint;
    if (!link().isConnected())
        return;
    // No need to wait: the bus handles our calls in order.
    const QString service = busName(name);
    QDBusMessage release = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
    release.setArguments({service});
    bus().send(release);
    link().owners().remove(name);
}

QCopChannel::CheckHold::CheckHold()
{
    link().owners().holdCheck(true);
}

QCopChannel::CheckHold::~CheckHold()
{
    link().owners().holdCheck(false);
}

bool QCopChannel::isRegistered(const QByteArray& channel)
{
    return link().owners().contains(channel);
}

qint64 QCopChannel::ownerProcess(const QByteArray& channel)
{
    return link().owners().pidOf(channel);
}

namespace {

void sendTo(const QString& service, const QByteArray& channel, const QByteArray& msg,
            const QByteArray& data)
{
    if (!busConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QCopChannel::objectPath(channel), QString::fromLatin1(interfaceName),
        QString::fromLatin1(memberName));
    call.setArguments({QString::fromLatin1(msg), data});
    call.setAutoStartService(false);
    bus().send(call);
}

} // namespace

void QCopChannel::send(const QByteArray& channel, const QByteArray& msg, const QByteArray& data)
{
    sendTo(busName(channel), channel, msg, data);
}

void QCopChannel::send(const QCopOwner& owner, const QByteArray& channel, const QByteArray& msg,
                       const QByteArray& data)
{
    if (owner.isValid())
        sendTo(owner.connection(), channel, msg, data);
}

QDBusMessage QCopChannel::callBus(const char* method, const QVariantList& args)
{
    return busCall(method, args);
}

int QCopChannel::connectionCount()
{
    return link().count();
}

#include "QCopChannel.moc"
