#include "ReplyBudget.h"

ReplyBudget::ReplyBudget(int burst, int perSecond) : burst(burst), perSecond(perSecond), left(burst)
{
}

bool ReplyBudget::take(qint64 nowMs)
{
    if (nowMs > lastMs) {
        // Whole replies earned since the last look; the rest of the time is kept.
        const qint64 elapsed = carriedMs + (nowMs - lastMs);
        const qint64 earned = elapsed * perSecond / 1000;
        carriedMs = earned > 0 ? elapsed - earned * 1000 / perSecond : elapsed;
        left = qMin(burst, left + earned);
        if (left == burst)
            carriedMs = 0;
        lastMs = nowMs;
    }
    if (left <= 0)
        return false;
    --left;
    return true;
}
