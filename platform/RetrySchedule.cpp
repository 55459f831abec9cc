#include "RetrySchedule.h"

RetrySchedule::RetrySchedule(int firstMs, int maxMs, qint64 servedMs)
    : firstMs(firstMs), maxMs(maxMs), servedMs(servedMs), delay(firstMs)
{
}

void RetrySchedule::tried()
{
    delay = qMin(delay * 2, maxMs);
}

void RetrySchedule::lost(qint64 servedForMs)
{
    if (servedForMs >= servedMs)
        delay = firstMs;
}
