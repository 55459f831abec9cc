#ifndef SAMPLELOG_H
#define SAMPLELOG_H

#include <QByteArray>

// The sample application's log: one line per call on stdout, flushed at once
// so that a reader at the other end of a pipe sees it while the app runs.
class SampleLog
{
public:
    static void line(const QByteArray& text);
};

#endif
