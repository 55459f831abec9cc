#ifndef PHONEJOYSTICK_H
#define PHONEJOYSTICK_H

#include <QWidget>

// The handset's five-way joystick: a ring that tilts Up, Down, Left and
// Right, and a centre that selects. A press on a direction or the centre
// emits pressed() with that direction once, as the finger goes down.
class PhoneJoystick : public QWidget
{
    Q_OBJECT

public:
    enum Direction { Up, Down, Left, Right, Select, NoDirection };

    explicit PhoneJoystick(QWidget* parent = nullptr);

signals:
    void pressed(PhoneJoystick::Direction direction);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Direction at(const QPointF& pos) const;

    Direction held = NoDirection;
};

#endif
