// The phone window's joystick: where a press lands decides the key the
// phone's screen gets, so each region must map to its own direction.

#include "PhoneJoystick.h"

#include <QSignalSpy>
#include <QTest>

class tst_PhoneJoystick : public QObject
{
    Q_OBJECT

private slots:
    void press_data();
    void press();
};

void tst_PhoneJoystick::press_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("direction"); // -1: no press at all

    // A 100x100 joystick: centre (50, 50), ring radius 50, select radius 18.
    QTest::newRow("up") << QPoint(50, 10) << int(PhoneJoystick::Up);
    QTest::newRow("down") << QPoint(50, 90) << int(PhoneJoystick::Down);
    QTest::newRow("left") << QPoint(10, 50) << int(PhoneJoystick::Left);
    QTest::newRow("right") << QPoint(90, 50) << int(PhoneJoystick::Right);
    QTest::newRow("up, a little right") << QPoint(60, 15) << int(PhoneJoystick::Up);
    QTest::newRow("centre") << QPoint(50, 50) << int(PhoneJoystick::Select);
    QTest::newRow("near the centre") << QPoint(60, 58) << int(PhoneJoystick::Select);
    QTest::newRow("corner, outside the ring") << QPoint(3, 3) << -1;
}

void tst_PhoneJoystick::press()
{
    QFETCH(QPoint, at);
    QFETCH(int, direction);

    PhoneJoystick stick;
    stick.resize(100, 100);
    QSignalSpy pressed(&stick, &PhoneJoystick::pressed);
    QTest::mouseClick(&stick, Qt::LeftButton, {}, at);
    if (direction < 0) {
        QCOMPARE(pressed.count(), 0);
        return;
    }
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(int(pressed.at(0).at(0).value<PhoneJoystick::Direction>()), direction);
}

QTEST_MAIN(tst_PhoneJoystick)
#include "tst_PhoneJoystick.moc"
