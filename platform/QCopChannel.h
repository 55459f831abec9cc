#ifndef QCOPCHANNEL_H
#define QCOPCHANNEL_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantList>

class QCopOwner;
class QDBusMessage;

// QCop message channels, carried over the D-Bus session bus.
//
// A channel is registered for as long as a QCopChannel object for it exists
// (the bus also drops it when the process dies). Channel "C" is the bus name
// busName("C") = "velkor.qcop.c" + C with every byte outside [A-Za-z0-9]
// written as "_" and two lower-case hex digits (so "EZX/Application/57" is
// velkor.qcop.cEZX_2fApplication_2f57); the same text after "/" is the
// object path. A message is the method call velkor.QCop.message(s msg,
// ay data) on that name and path, where msg is the message name read as
// Latin-1. Only the first process to register a channel receives its messages;
// later ones queue behind it and take over when it goes.
//
// The bus is the session bus as the bus library finds it
// ($DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus), for the first
// connection and every later one. When the bus drops the connection (its
// daemon ends) or stops answering, QCop connects again as soon as a bus
// answers there, retrying a few times a second at most and less often while
// no connection lasts, and registers every live channel again. A peer that
// does not complete the bus's handshake within a second, or then leaves a
// first call unanswered for half a second, counts as no bus; connections
// are made off the calling thread. Until then isRegistered() is false at
// once and send() drops the message. No call to the bus holds the calling
// thread for more than half a second (at start-up, the first connection is
// waited for up to a second and a half).
//
// A message larger than 1 MiB (all its arguments counted) is not handed on,
// whatever its signature or path, and neither is whatever arrives while
// 4 MiB of messages already wait for the GUI thread; replies to calls are
// sent up to a burst and then a rate, so that peers that flood with calls
// and never read their replies cannot make them pile up. The bus library
// has read and decoded a message before any of this: a peer's flood costs
// memory only while it lasts.
//
// isRegistered() and ownerProcess() answer from a table of the channels'
// owners that the bus keeps up to date; it changes only between event-loop
// passes (and a pass's first question checks that the bus still answers),
// and this process's own registrations show at once. Without a reachable
// bus, isRegistered() is false, ownerProcess() 0 and send() drops the
// message; nothing blocks for long or crashes. Use from the GUI thread only.
class QCopChannel : public QObject
{
    Q_OBJECT

public:
    explicit QCopChannel(const QByteArray& channel, QObject* parent = nullptr);
    ~QCopChannel() override;

    QByteArray channel() const { return name; }

    static bool isRegistered(const QByteArray& channel);
    // While one lives, the bus's liveness is checked once, by the next
    // question, for every pass to come (not once a pass), unless the
    // connection goes: for a scan whose records come over several passes.
    // The table itself still changes between passes.
    class CheckHold
    {
    public:
        CheckHold();
        ~CheckHold();
        CheckHold(const CheckHold&) = delete;
        CheckHold& operator=(const CheckHold&) = delete;
    };
    // The process holding the channel (receiving its messages); 0 when
    // nobody does or the bus cannot tell. As cheap as isRegistered().
    static qint64 ownerProcess(const QByteArray& channel);
    static void send(const QByteArray& channel, const QByteArray& msg,
                     const QByteArray& data = QByteArray());
    // To that owner's connection only (see QCopOwner): if the channel has
    // changed hands since, nobody receives the message.
    static void send(const QCopOwner& owner, const QByteArray& channel, const QByteArray& msg,
                     const QByteArray& data = QByteArray());

    // Desktop stand-in only: the bus names, a call to the bus daemon on
    // QCop's connection (an error reply at once without a bus), and a count
    // that grows each time QCop connects to the bus anew.
    static QString busName(const QByteArray& channel);
    // The bus QCop connects to (the environment's address less its guid, or
    // else the runtime folder's socket); empty when there is none to try.
    static QString busAddress();
    static QString objectPath(const QByteArray& channel);
    static QDBusMessage callBus(const char* method, const QVariantList& args = {});
    static int connectionCount();

signals:
    void received(const QByteArray& msg, const QByteArray& data);

private:
    QByteArray name;
};

#endif
