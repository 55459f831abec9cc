#ifndef KMSGWRITER_H
#define KMSGWRITER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes keypad lines into a simulated phone's kernel log, <root>/proc/kmsg,
// the way the phone's kernel logs a key: "<4>[ 1234.567890] add keypad event 0x801c".
//
// The log is normally a FIFO. write() never blocks for long: when no reader
// has the FIFO open within the timeout it gives up and says so in error().
// All lines of one call go out in one write, so a reader sees them together.
class KmsgWriter
{
public:
    explicit KmsgWriter(const QString& root);

    // "chord" stands for the two codes that call up the task manager.
    static QStringList expand(const QStringList& codesOrChord);
    static QByteArray keypadLine(const QString& code);

    bool write(const QStringList& codes, int timeoutMs = 3000);
    QString error() const { return lastError; }
    QString logPath() const { return path; }

private:
    QString path;
    QString lastError;
};

#endif
