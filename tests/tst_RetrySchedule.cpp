#include "RetrySchedule.h"

#include <QTest>

// First 100 ms, at most 2 s apart, soon again after 10 s served.
class tst_RetrySchedule : public QObject
{
    Q_OBJECT

private slots:
    void delays_data();
    void delays();
};

namespace {
const int tried = -1; // a step: a try begins; any other: a connection lost after serving so long
} // namespace

void tst_RetrySchedule::delays_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QList<int>>("delays"); // the wait before the next try, after each step

    QTest::newRow("twice as long each try, up to the limit")
        << QList<int>{tried, tried, tried, tried, tried, tried} << QList<int>{200, 400, 800, 1600, 2000, 2000};
    QTest::newRow("a connection that served long: soon again")
        << QList<int>{tried, tried, tried, tried, 10000} << QList<int>{200, 400, 800, 1600, 100};
    QTest::newRow("one lost just short of serving long: no sooner")
        << QList<int>{tried, tried, tried, 9999} << QList<int>{200, 400, 800, 800};
    // A peer that answers the first call and then stalls, again and again.
    QTest::newRow("lost at once each time: less and less often")
        << QList<int>{tried, 50, tried, 50, tried, 50, tried, 50}
        << QList<int>{200, 200, 400, 400, 800, 800, 1600, 1600};
    QTest::newRow("soon again, then twice as long again")
        << QList<int>{tried, tried, tried, tried, tried, 60000, tried, tried}
        << QList<int>{200, 400, 800, 1600, 2000, 100, 200, 400};
}

void tst_RetrySchedule::delays()
{
    QFETCH(QList<int>, steps);
    QFETCH(QList<int>, delays);

    RetrySchedule schedule(100, 2000, 10000);
    QCOMPARE(schedule.delayMs(), 100);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (steps.at(i) == tried)
            schedule.tried();
        else
            schedule.lost(steps.at(i));
        QCOMPARE(schedule.delayMs(), delays.at(i));
    }
}

QTEST_APPLESS_MAIN(tst_RetrySchedule)
#include "tst_RetrySchedule.moc"
