#ifndef RETRYSCHEDULE_H
#define RETRYSCHEDULE_H

#include <QtGlobal>

// When to try a lost connection again: `firstMs` at first (what dropped it
// may still be there), then twice as long after each try, never more than
// `maxMs` apart; soon again only once a connection lost had served at least
// `servedMs`, so that a peer that answers the first calls and then stalls is
// tried less and less often. The time served is an argument: the rule keeps
// no clock. Not thread-safe.
class RetrySchedule
{
public:
    RetrySchedule(int firstMs, int maxMs, qint64 servedMs);

    // The wait before the next try.
    int delayMs() const { return delay; }
    // A try begins: the next one waits twice as long.
    void tried();
    // A connection that had served `servedForMs` was lost.
    void lost(qint64 servedForMs);

private:
    const int firstMs;
    const int maxMs;
    const qint64 servedMs;
    int delay;
};

#endif
