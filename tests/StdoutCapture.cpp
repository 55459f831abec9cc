/*
 * Points descriptor 1 at a non-blocking pipe and keeps a duplicate of the old one in saved, which
 * is -1 again once stop() has put it back.
 */
#include "StdoutCapture.h"

#include <QtGlobal>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    // Text still buffered belongs to the old output and would otherwise end up in the pipe.
    std::fflush(stdout);
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("pipe2 failed");
    saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    stop();
}

QByteArray StdoutCapture::stop()
{
    QByteArray all;
    if (saved < 0)
        return all;
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    saved = -1;
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        all.append(buffer, n);
    close(fds[0]);
    return all;
}

QByteArray StdoutCapture::read()
{
    QByteArray some;
    if (saved < 0)
        return some;
    std::fflush(stdout);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        some.append(buffer, n);
    return some;
}
