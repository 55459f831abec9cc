/*
 * Draws a round joystick and turns mouse presses on it into directions. A press is resolved by
 * at(), kept in held and announced with pressed(); the release only clears held. paintEvent()
 * reads held to darken the part being pressed, so every change to held is followed by update().
 */
#include "PhoneJoystick.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const qreal centreShare = 0.36; // the select button's radius, of the whole

} // namespace

PhoneJoystick::PhoneJoystick(QWidget* parent)
    : QWidget(parent)
{
    // A click here must not take the keyboard focus from another widget.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Joystick: arrows and Return"));
}

PhoneJoystick::Direction PhoneJoystick::at(const QPointF& pos) const
{
    const QPointF c = QRectF(rect()).center();
    // The shorter side counts, so the active area stays a circle in an oblong widget. At 100x100
    // the radius is 50, and Select reaches 18 from the centre.
    const qreal radius = qMin(width(), height()) / 2.0;
    const QPointF d = pos - c;
    const qreal distance = std::hypot(d.x(), d.y());
    if (distance > radius)
        return NoDirection;
    if (distance <= radius * centreShare)
        return Select;
    // The larger offset wins, and a tie counts as vertical. With y growing downwards, (-30, 20) is
    // Left and (10, -40) is Up.
    if (qAbs(d.x()) > qAbs(d.y()))
        return d.x() < 0 ? Left : Right;
    return d.y() < 0 ? Up : Down;
}

void PhoneJoystick::mousePressEvent(QMouseEvent* e)
{
    held = at(e->position());
    if (held == NoDirection) {
        // A press outside the circle is passed on to the parent widget.
        e->ignore();
        return;
    }
    update();
    emit pressed(held);
}

void PhoneJoystick::mouseReleaseEvent(QMouseEvent*)
{
    held = NoDirection;
    update();
}

void PhoneJoystick::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Slightly smaller than the widget, so that the outline is not clipped at its edges.
    const qreal side = qMin(width(), height()) - 3.0;
    const QRectF ring(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const QPointF c = ring.center();
    const qreal r = side / 2;

    QRadialGradient metal(c - QPointF(0, r * 0.4), r * 1.3);
    metal.setColorAt(0, QColor(0x9a, 0xa3, 0xad));
    metal.setColorAt(1, QColor(0x4a, 0x52, 0x5c));
    p.setPen(QPen(QColor(0x20, 0x24, 0x29), 1.5));
    p.setBrush(metal);
    p.drawEllipse(ring);

    // The direction being held darkens its quarter of the ring.
    if (held != NoDirection && held != Select) {
        // Angles run anticlockwise from three o'clock, and each quarter starts 45 degrees before
        // its direction: Up, at 90, covers 45 to 135.
        const int start = held == Right ? -45 : held == Up ? 45 : held == Left ? 135 : 225;
        QPainterPath quarter;
        quarter.moveTo(c);
        quarter.arcTo(ring, start, 90);
        quarter.closeSubpath();
        p.fillPath(quarter, QColor(0, 0, 0, 60));
    }

    // An arrowhead per direction.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xee, 0xf1, 0xf4));
    const qreal tip = r * 0.86, base = r * 0.62, half = r * 0.14;
    for (int i = 0; i < 4; ++i) {
        // The sine is negated because y grows downwards: i = 1 gives 90 degrees and along = (0,
        // -1), the arrowhead pointing up.
        const qreal a = qDegreesToRadians(90.0 * i);
        const QPointF along(std::cos(a), -std::sin(a));
        const QPointF across(-along.y(), along.x());
        const QPointF head[3] = {c + along * tip, c + along * base + across * half, c + along * base - across * half};
        p.drawPolygon(head, 3);
    }

    // The same share as in at(), so the drawn button closely matches the area that selects.
    const qreal inner = r * centreShare;
    QRadialGradient cap(c - QPointF(0, inner * 0.5), inner * 1.6);
    const bool down = held == Select;
    cap.setColorAt(0, down ? QColor(0x6b, 0x74, 0x7e) : QColor(0xd5, 0xdb, 0xe1));
    cap.setColorAt(1, down ? QColor(0x40, 0x47, 0x50) : QColor(0x7b, 0x84, 0x8e));
    p.setPen(QPen(QColor(0x20, 0x24, 0x29), 1.2));
    p.setBrush(cap);
    p.drawEllipse(c, inner, inner);
}
