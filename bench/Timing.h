#ifndef TIMING_H
#define TIMING_H

#include <QElapsedTimer>
#include <QList>

#include <algorithm>

// Timings on a shared machine drift; two things compared are measured in
// turns, the order swapped every round, and compared by their medians.

inline double median(QList<double> samples)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const qsizetype mid = samples.size() / 2;
    return samples.size() % 2 ? samples.at(mid) : (samples.at(mid - 1) + samples.at(mid)) / 2;
}

// Milliseconds that one call of f takes; prepare runs first, untimed.
template<typename Prepare, typename F>
double timeMs(Prepare prepare, F f)
{
    prepare();
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e6;
}

struct Medians
{
    double a = 0;
    double b = 0;
    double ratio() const { return b > 0 ? a / b : 0; }
};

// rounds turns of a and b, in the order ab, ba, ab, ...; each runs prepare
// (untimed) first. The first round only warms up.
template<typename Prepare, typename A, typename B>
Medians alternate(int rounds, Prepare prepare, A a, B b)
{
    QList<double> as;
    QList<double> bs;
    for (int round = 0; round <= rounds; ++round) {
        double ta;
        double tb;
        if (round % 2 == 0) {
            ta = timeMs(prepare, a);
            tb = timeMs(prepare, b);
        } else {
            tb = timeMs(prepare, b);
            ta = timeMs(prepare, a);
        }
        if (round > 0) {
            as.append(ta);
            bs.append(tb);
        }
    }
    return {median(as), median(bs)};
}

#endif
