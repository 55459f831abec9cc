#ifndef HELDCHANNELS_H
#define HELDCHANNELS_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>

#include <memory>

// Applications for a fake "ps": for each pid a test lists as an application,
// a process of its own that holds its own application channel (only the
// channel's own process makes a record an application). In a pid namespace
// of our own the process gets the listed pid itself; elsewhere it gets
// another, and rewrite() puts that one into the listing. The processes end
// with the object.
class HeldChannels
{
public:
    HeldChannels() = default;
    ~HeldChannels();
    HeldChannels(const HeldChannels&) = delete;
    HeldChannels& operator=(const HeldChannels&) = delete;

    // The real pid that stands for `listed` from now on; 0 if none started.
    qint64 hold(qint64 listed);
    // hold() for each; false if any did not start.
    bool holdAll(QList<qint64> listed);
    // The real pid standing for `listed`; `listed` itself when none does.
    qint64 real(qint64 listed) const { return standIns.value(listed, listed); }
    QList<int> real(const QList<int>& listed) const;
    // The listing with the PID column of every stood-for pid replaced.
    QByteArray rewrite(const QByteArray& psOutput) const;
    // The messages that reached the process standing for `listed` since the
    // last look (a marker sent after them tells when all are in).
    QList<QByteArray> messagesTo(qint64 listed);

private:
    QHash<qint64, qint64> standIns;
    QHash<qint64, std::shared_ptr<QProcess>> holders;
};

#endif
