#include "ReplyBudget.h"

#include <QTest>

// A burst of 3, then 10 a second (one every 100 ms).
class tst_ReplyBudget : public QObject
{
    Q_OBJECT

private slots:
    void take_data();
    void take();
};

void tst_ReplyBudget::take_data()
{
    // Each step: at this time, this many asked; how many granted.
    QTest::addColumn<QList<int>>("at");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QList<int>>("granted");

    QTest::newRow("burst, then nothing at once") << QList<int>{0} << QList<int>{5} << QList<int>{3};
    QTest::newRow("one more each 100 ms") << QList<int>{0, 100, 150, 200}
                                          << QList<int>{3, 2, 1, 1} << QList<int>{3, 1, 0, 1};
    QTest::newRow("a flood gets the rate, not more") << QList<int>{0, 1000, 2000}
                                                     << QList<int>{1000, 1000, 1000} << QList<int>{3, 3, 3};
    // Time between looks adds up: 60 ms and 40 ms make one reply.
    QTest::newRow("time carried over") << QList<int>{0, 60, 100} << QList<int>{3, 1, 1}
                                       << QList<int>{3, 0, 1};
    QTest::newRow("a quiet while fills the burst, no more") << QList<int>{0, 60000}
                                                            << QList<int>{3, 10} << QList<int>{3, 3};
    // Full again at 300 ms: the 50 ms after that earn nothing towards later.
    QTest::newRow("time while full not carried over") << QList<int>{0, 350, 400}
                                                      << QList<int>{3, 3, 1} << QList<int>{3, 3, 0};
    QTest::newRow("a clock that goes back earns nothing") << QList<int>{5000, 1000, 1050}
                                                          << QList<int>{3, 1, 1} << QList<int>{3, 0, 0};
}

void tst_ReplyBudget::take()
{
    QFETCH(QList<int>, at);
    QFETCH(QList<int>, asked);
    QFETCH(QList<int>, granted);

    ReplyBudget budget(3, 10);
    for (qsizetype step = 0; step < at.size(); ++step) {
        int got = 0;
        for (int i = 0; i < asked.at(step); ++i)
            got += budget.take(at.at(step)) ? 1 : 0;
        QCOMPARE(got, granted.at(step));
    }
}

QTEST_APPLESS_MAIN(tst_ReplyBudget)
#include "tst_ReplyBudget.moc"
