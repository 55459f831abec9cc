#ifndef LINEWRITER_H
#define LINEWRITER_H

#include <QByteArray>

// Lines to standard output or standard error for a program that must never
// wait on them or die of them.
//
// A call returns at once whatever the stream is: a pipe nobody reads, a pipe
// whose reader has gone, a stopped terminal, a terminal that would stop this
// background program for writing to it ("stty tostop"). A line the stream
// cannot take now is dropped whole; a line it took only in part keeps its rest for later
// calls, and until that rest is out every new line is dropped, so a reader
// sees whole lines, never two run together. A closed reader costs only the
// lines; the writes never raise SIGPIPE. A text of several lines (up to
// maxLineBytes in all, longer texts are cut) goes out or is dropped as one.
// Safe from any thread.
class LineWriter
{
public:
    enum Stream { StandardOutput, StandardError };

    // With its newline at most PIPE_BUF: a pipe then takes a text whole or not
    // at all, so no rest of it can wait behind for a next line that never
    // comes.
    static constexpr int maxLineBytes = 4095;

    // Writes text and a newline. Returns false when the line was dropped.
    static bool write(Stream stream, const QByteArray& text);

    static bool out(const QByteArray& text) { return write(StandardOutput, text); }
    static bool err(const QByteArray& text) { return write(StandardError, text); }
};

#endif
