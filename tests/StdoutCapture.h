#ifndef STDOUTCAPTURE_H
#define STDOUTCAPTURE_H

#include <QByteArray>

// Everything written to standard output (fd 1) from construction to stop(),
// which puts the old standard output back. Writes beyond the pipe's size
// (64 KiB) are not waited for: they fail as on a full pipe.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();

    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    QByteArray stop();
    // What has been written since the last read(), without stopping.
    QByteArray read();

private:
    int fds[2] = {-1, -1};
    int saved = -1;
};

#endif
