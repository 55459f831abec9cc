#include "QCopChannel.h"

#include "QCopOwner.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVarLengthArray>

namespace {

const char* const interfaceName = "velkor.QCop";
const char* const memberName = "message";
// A bus that answers slowly must not freeze the phone's GUI for long.
const int busTimeoutMs = 2000;
// Without an event loop to mark the end of a pass, a snapshot expires by age.
const qint64 snapshotMaxAgeMs = 250;

// "_" followed by two hex digits for every byte outside [A-Za-z0-9]; the
// output only uses [A-Za-z0-9_] and "_" always starts an escape, so distinct
// channels give distinct names, valid both as a bus-name element and as an
// object-path element. One buffer, one allocation: isRegistered() escapes a
// name for every process of a scan.
using NameBuffer = QVarLengthArray<char, 128>;

void escapeInto(NameBuffer& out, const QByteArray& channel, const char* prefix)
{
    static const char hex[] = "0123456789abcdef";
    for (const char* p = prefix; *p; ++p)
        out.append(*p);
    out.append('c');
    for (const char c : channel) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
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

QDBusConnection bus();
bool busConnected();

QDBusMessage busCall(const char* method, const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
    call.setArguments(args);
    if (!busConnected())
        return call.createErrorReply(QDBusError::Disconnected, QStringLiteral("no bus"));
    return bus().call(call, QDBus::Block, busTimeoutMs);
}

// The bus's names as seen during the current event-loop pass.
class NameSnapshot
{
public:
    bool contains(const QByteArray& name)
    {
        if (!valid || (!hooked && age.elapsed() > snapshotMaxAgeMs))
            take();
        return names.contains(name);
    }
    void add(const QByteArray& name) { if (valid) names.insert(name); }
    void remove(const QByteArray& name) { names.remove(name); }
    void invalidate()
    {
        valid = false;
        names.clear();
    }

private:
    void take()
    {
        hookEventLoop();
        names.clear();
        valid = true;
        age.start();
        if (!busConnected())
            return;
        const QDBusMessage reply = busCall("ListNames");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QStringList all = reply.arguments().constFirst().toStringList();
        for (const QString& n : all)
            if (n.startsWith(QLatin1String(busPrefix)))
                names.insert(n.toLatin1());
    }

    // The dispatcher wakes up at the start of every pass: the next question
    // after that takes a fresh snapshot.
    void hookEventLoop()
    {
        if (hooked)
            return;
        auto* app = QCoreApplication::instance();
        auto* dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
        if (!dispatcher)
            return;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
                         [this] { valid = false; });
        QObject::connect(dispatcher, &QObject::destroyed, [this] { hooked = false; });
        hooked = true;
    }

    QSet<QByteArray> names;
    QElapsedTimer age;
    bool valid = false;
    bool hooked = false;
};

NameSnapshot& snapshot()
{
    static NameSnapshot s;
    return s;
}

void dropConnection();
const qsizetype maxMessageBytes = 1024 * 1024;

// One bus object per channel name in this process; it hands each message to
// every QCopChannel of that name.
class Endpoint : public QDBusVirtualObject
{
public:
    QList<QPointer<QCopChannel>> listeners;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String(memberName)
            || (!message.interface().isEmpty() && message.interface() != QLatin1String(interfaceName))
            || message.signature() != QLatin1String("say"))
            return false;
        if (message.isReplyRequired())
            connection.send(message.createReply());
        const QByteArray msg = message.arguments().at(0).toString().toLatin1();
        const QByteArray data = message.arguments().at(1).toByteArray();
        // QCop messages carry a few bytes. Past this, the bus library may
        // have stopped reading the connection for good (it pauses above
        // 63 MiB in flight and cannot resume from this thread): drop the
        // message and start on a fresh connection.
        if (msg.size() + data.size() > maxMessageBytes) {
            QMetaObject::invokeMethod(this, [] { dropConnection(); }, Qt::QueuedConnection);
            return true;
        }
        // Deliver on our own thread, whichever thread the bus called us from.
        QMetaObject::invokeMethod(this, [this, msg, data] {
            const auto current = listeners;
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

};

// Never destroyed: channels may outlive static destruction (a program that
// leaves its application object to the process's exit), and must then still
// find their endpoints.
QHash<QByteArray, Endpoint*>& endpoints()
{
    static auto* all = new QHash<QByteArray, Endpoint*>;
    return *all;
}

// RequestName flags: queue behind an existing owner, never take over.
const uint allowQueueing = 0;

// Reconnecting after a loss: first soon (the bus that dropped us may still be
// there), then less and less often while it stays away, never more than this
// far apart.
const int firstRetryMs = 100;
const int maxRetryMs = 2000;

void registerOnBus(QDBusConnection connection, const QByteArray& channel, Endpoint* endpoint)
{
    const QByteArray service = escape(channel, busPrefix);
    connection.registerVirtualObject(QCopChannel::objectPath(channel), endpoint);
    const QDBusMessage reply = busCall("RequestName", {QString::fromLatin1(service), allowQueueing});
    if (reply.type() == QDBusMessage::ReplyMessage)
        snapshot().add(service);
}

// The one bus connection QCop uses. When the bus drops it (the daemon went,
// or threw us out), a timer tries a fresh connection to the same address
// until a bus answers again, and then registers every live channel anew.
// In between there is no connection, and nothing waits on one.
class BusLink : public QObject
{
    Q_OBJECT

public:
    BusLink()
    {
        retry.setSingleShot(true);
        connect(&retry, &QTimer::timeout, this, &BusLink::reconnect);
        // A bus restarted on the same address has a new guid and is still
        // the phone's bus.
        QStringList parts = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").split(QLatin1Char(','));
        parts.removeIf([](const QString& p) { return p.startsWith(QLatin1String("guid=")); });
        address = parts.join(QLatin1Char(','));
        open();
    }

    QDBusConnection connection() const { return QDBusConnection(name); }

    bool isConnected()
    {
        if (connection().isConnected())
            return true;
        lost();
        return false;
    }

    int count() const { return opened; }

    // Leaves a connection that still works, and connects anew.
    void restart()
    {
        if (!retry.isActive())
            retry.start(0);
    }

public slots:
    // Also the connection's own "Disconnected" handler: replace it later,
    // from the event loop.
    void lost()
    {
        if (retry.isActive() || address.isEmpty() || !QCoreApplication::instance())
            return;
        retry.start(delayMs);
    }

private:
    void open()
    {
        ++opened;
        name = QStringLiteral("velkor-qcop-%1").arg(opened);
        QDBusConnection bus = opened == 1
            ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
            : QDBusConnection::connectToBus(address, name);
        if (!bus.isConnected()) {
            lost();
            return;
        }
        delayMs = firstRetryMs;
        bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                    QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                    this, SLOT(lost()));
    }

    void reconnect()
    {
        QDBusConnection::disconnectFromBus(name);
        snapshot().invalidate();
        delayMs = qMin(delayMs * 2, maxRetryMs);
        open();
        const QDBusConnection bus = connection();
        if (!bus.isConnected())
            return;
        for (auto it = endpoints().cbegin(); it != endpoints().cend(); ++it)
            registerOnBus(bus, it.key(), it.value());
    }

    QString name;
    QString address;
    QTimer retry;
    int delayMs = firstRetryMs;
    int opened = 0;
};

BusLink& link()
{
    static BusLink* l = new BusLink; // lives as long as the process
    return *l;
}

QDBusConnection bus()
{
    return link().connection();
}

bool busConnected()
{
    return link().isConnected();
}

void dropConnection()
{
    link().restart();
}

} // namespace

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
    Endpoint*& endpoint = endpoints()[name];
    if (!endpoint) {
        endpoint = new Endpoint;
        if (busConnected())
            registerOnBus(bus(), name, endpoint);
    }
    endpoint->listeners.append(this);
}

QCopChannel::~QCopChannel()
{
    auto found = endpoints().find(name);
    if (found == endpoints().end())
        return;
    Endpoint* endpoint = *found;
    endpoint->listeners.removeAll(this);
    endpoint->listeners.removeAll(nullptr);
    if (!endpoint->listeners.isEmpty())
        return;
    endpoints().erase(found);
    if (busConnected()) {
        const QByteArray service = escape(name, busPrefix);
        busCall("ReleaseName", {QString::fromLatin1(service)});
        bus().unregisterObject(objectPath(name));
        snapshot().remove(service);
    }
    delete endpoint;
}

bool QCopChannel::isRegistered(const QByteArray& channel)
{
    NameBuffer name;
    escapeInto(name, channel, busPrefix);
    return snapshot().contains(QByteArray::fromRawData(name.constData(), name.size()));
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
