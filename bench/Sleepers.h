#ifndef SLEEPERS_H
#define SLEEPERS_H

#include <QList>

#include <sys/types.h>

// A crowd of idle processes that swell the process table. They are killed and
// reaped when the object goes, and die with the benchmark if it is killed.
class Sleepers
{
public:
    explicit Sleepers(int count);
    ~Sleepers();

    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

    const QList<pid_t>& pids() const { return children; }

private:
    QList<pid_t> children;
};

#endif
