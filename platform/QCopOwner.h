#ifndef QCOPOWNER_H
#define QCOPOWNER_H

#include <QByteArray>
#include <QString>

// Who owns a QCop channel right now: the process whose messages it receives.
//
// of() asks the bus at once (a round trip or two; waits a moment at most).
// Any process may register any channel, so a channel's name says nothing of
// who holds it: a caller that means one process checks processId() before
// sending, and sends through QCopChannel::send(owner, ...), which reaches this
// owner only, never whoever takes the channel over afterwards. Invalid (pid 0)
// when nobody owns the channel, its owner's process cannot be told, or there
// is no bus. Use from the GUI thread only.
class QCopOwner
{
public:
    QCopOwner() = default;

    static QCopOwner of(const QByteArray& channel);

    bool isValid() const { return pid > 0; }
    qint64 processId() const { return pid; }

    // Desktop stand-in only: the owner's bus connection.
    QString connection() const { return unique; }

private:
    QString unique;
    qint64 pid = 0;
};

#endif
