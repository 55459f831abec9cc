/*
 * Writes text to stdout by length, so embedded zero bytes survive.
 */
#include "SampleLog.h"

#include <cstdio>

void SampleLog::line(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
