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

// The samples of both sides, in their rounds' order.
struct Samples
{
    QList<double> a;
    QList<double> b;
    Medians medians() const { return {median(a), median(b)}; }
};

// What a costs beyond b, round by round: the median of a - b over the
// rounds, and the middle half of those differences (quartiles).
struct Excess
{
    double median = 0;
    double low = 0;
    double high = 0;
};

inline Excess excess(const Samples& s)
{
    QList<double> d;
    for (qsizetype i = 0; i < qMin(s.a.size(), s.b.size()); ++i)
        d.append(s.a.at(i) - s.b.at(i));
    std::sort(d.begin(), d.end());
    if (d.isEmpty())
        return {};
    return {median(d), d.at(d.size() / 4), d.at((d.size() * 3) / 4)};
}

// rounds turns of a and b, in the order ab, ba, ab, ...; each runs prepare
// (untimed) first. The first round only warms up.
template<typename Prepare, typename A, typename B>
Samples alternateSamples(int rounds, Prepare prepare, A a, B b)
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
    return {as, bs};
}

template<typename Prepare, typename A, typename B>
Medians alternate(int rounds, Prepare prepare, A a, B b)
{
    return alternateSamples(rounds, prepare, a, b).medians();
}

#endif
