#ifndef PSREADER_H
#define PSREADER_H

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <functional>

// One run of "ps -A -f", its output cut into lines as it arrives.
//
// start() runs ps and returns; from then on each line it prints goes to
// line(), in order and whole (a line read in two parts is joined first; the
// last one counts without its newline), and once it is over ended() is
// called, once. Both come from the event loop as ps prints, or from
// waitForEnd(), which reads the rest without one. A ps that runs for
// longer than TimeoutMs or prints more than MaxOutputBytes is killed, and
// the whole lines read until then are kept. Destroying the reader kills a
// ps still running and calls nothing more.
class PsReader : public QObject
{
    Q_OBJECT

public:
    // A ps that never ends must not freeze the phone.
    static constexpr int TimeoutMs = 10000;
    // Far beyond a real table (a few hundred lines of about 100 bytes each).
    static constexpr qsizetype MaxOutputBytes = 16 * 1024 * 1024;

    PsReader(std::function<void(QByteArrayView)> line, std::function<void()> ended);
    ~PsReader() override;

    // Runs ps (found on PATH); false when there is none or it cannot run,
    // and then nothing is called.
    bool start();
    qint64 processId() const { return ps.processId(); }
    void waitForEnd();

private:
    void readOutput();
    void take(const QByteArray& chunk);
    void stop();
    void end();

    std::function<void(QByteArrayView)> line;
    std::function<void()> ended;
    QProcess ps;
    QTimer timeout;
    QDeadlineTimer deadline;
    qint64 read = 0;     // bytes of output so far
    QByteArray pending;  // the start of a line not yet ended
    bool over = false;
};

#endif
