#include "PsReader.h"

#include <QFile>
#include <QStandardPaths>

#include <memory>
#include <unistd.h>

extern char** environ;

namespace {

// ps as the child Qt makes for it runs it: with the arguments made here, so
// that the child, which shares the parent's memory until it runs ps, makes
// nothing. A ps that cannot run ends that child with status 127 and no
// output, as a ps that printed nothing would.
struct PsExec
{
    explicit PsExec(const QString& program)
        : path(QFile::encodeName(program)), argv{path.data(), all.data(), full.data(), nullptr}
    {
    }
    [[noreturn]] void operator()()
    {
        ::execve(path.constData(), argv, environ);
        ::_exit(127);
    }

    QByteArray path;
    QByteArray all = "-A";
    QByteArray full = "-f";
    char* argv[4];
};

} // namespace

PsReader::PsReader(std::function<void(QByteArrayView)> line, std::function<void()> ended)
    : line(std::move(line)), ended(std::move(ended))
{
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, &PsReader::stop);
    connect(&ps, &QProcess::readyReadStandardOutput, this, &PsReader::readOutput);
    connect(&ps, &QProcess::finished, this, &PsReader::end);
}

PsReader::~PsReader()
{
    over = true;
    ps.disconnect(this);
    if (ps.state() != QProcess::NotRunning) {
        ps.kill();
        ps.waitForFinished();
    }
}

bool PsReader::start()
{
    // Found on PATH as Qt finds a program; without one there is nothing to start.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ps"));
    if (program.isEmpty())
        return false;
    ps.setProcessChannelMode(QProcess::SeparateChannels);
    ps.setStandardInputFile(QProcess::nullDevice());
    ps.setStandardErrorFile(QProcess::nullDevice());
    // Where exec fails in the child it starts with vfork, Qt 6.4 leaves one
    // end of its start-up pipe open in this process for good: each show
    // that found ps unable to run cost a descriptor. The child runs ps
    // itself instead and never comes back to Qt's failure path.
    const auto exec = std::make_shared<PsExec>(program);
    ps.setChildProcessModifier([exec] { (*exec)(); });
    ps.start(program, {QString::fromLatin1(exec->all), QString::fromLatin1(exec->full)});
    if (!ps.waitForStarted())
        return false;
    deadline.setRemainingTime(TimeoutMs);
    timeout.start(TimeoutMs);
    return true;
}

void PsReader::waitForEnd()
{
    while (!over) {
        if (ps.state() == QProcess::NotRunning) {
            end();
        } else if (deadline.hasExpired()) {
            stop();
            ps.waitForFinished();
        } else if (!ps.waitForReadyRead(int(deadline.remainingTime())) && ps.state() != QProcess::NotRunning) {
            // A ps that closed its output but runs on: wait for it to end instead.
            ps.waitForFinished(int(deadline.remainingTime()));
        }
    }
}

void PsReader::readOutput()
{
    if (!over)
        take(ps.readAllStandardOutput());
}

// Every line whose newline lies within the first MaxOutputBytes; past them
// ps is stopped.
void PsReader::take(const QByteArray& chunk)
{
    if (chunk.isEmpty() || read > MaxOutputBytes)
        return;
    const qint64 chunkStart = read;
    read += chunk.size();
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = chunk.indexOf('\n', from);
        if (end < 0 || chunkStart + end > MaxOutputBytes)
            break;
        // Lines are handed on whole: no character is split across two reads.
        if (pending.isEmpty()) {
            line(QByteArrayView(chunk).sliced(from, end - from));
        } else {
            pending += QByteArrayView(chunk).sliced(from, end - from);
            line(pending);
            pending.clear();
        }
        from = end + 1;
    }
    if (read <= MaxOutputBytes) {
        pending += QByteArrayView(chunk).sliced(from);
    } else {
        // A ps gone wrong may print without end.
        pending.clear();
        stop();
    }
}

// The end comes with ps's finished(), from the event loop or waitForEnd().
void PsReader::stop()
{
    if (ps.state() != QProcess::NotRunning)
        ps.kill();
}

void PsReader::end()
{
    if (over)
        return;
    take(ps.readAllStandardOutput());
    over = true;
    timeout.stop();
    // The last line may end without a newline; one cut at the limit is dropped.
    if (read <= MaxOutputBytes && !pending.isEmpty())
        line(pending);
    pending.clear();
    ended();
}
