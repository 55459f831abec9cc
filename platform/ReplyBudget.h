#ifndef REPLYBUDGET_H
#define REPLYBUDGET_H

#include <QtGlobal>

// How many replies a bus connection may send: `burst` at once, then
// `perSecond` more each second; a call beyond that gets none. Each reply
// waits in the connection until the bus takes it, however slowly the bus
// reads: peers that flood with calls and never read their replies must not
// make them pile up. The time is an argument (milliseconds of a monotonic
// clock), so the rule needs no clock of its own. Not thread-safe.
class ReplyBudget
{
public:
    ReplyBudget(int burst, int perSecond);

    // Whether a reply may be sent at `nowMs`; counts it if so.
    bool take(qint64 nowMs);

private:
    const qint64 burst;
    const qint64 perSecond;
    qint64 left;
    qint64 lastMs = 0;
    qint64 carriedMs = 0; // time since lastMs not yet turned into replies
};

#endif
