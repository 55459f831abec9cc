/*
 * Paints a key cap and its label from the button's current state; the base button tracks the
 * press, and isDown() picks between the raised and pushed-in look. labelRect() bounds both cap and
 * text, and labelFont() follows its height, so a resized key rescales its label.
 */
#include "PhoneKey.h"

#include <QPainter>
#include <QPainterPath>

PhoneKey::PhoneKey(const QString& label, const QColor& colour, QWidget* parent)
    : QAbstractButton(parent), colour(colour)
{
    setText(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

QRectF PhoneKey::labelRect() const
{
    // The inset keeps the outline, which straddles the cap's edge, from being clipped by the
    // widget.
    return QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
}

QFont PhoneKey::labelFont() const
{
    QFont f = font();
    // A key 30 high leaves 27 after the inset: 27 * 0.36 = 9.72, cut to 9.
    f.setPixelSize(qMax(9, int(labelRect().height() * 0.36)));
    f.setBold(true);
    return f;
}

void PhoneKey::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = labelRect();
    const qreal radius = qMin(r.height() / 2, 10.0);
    const bool down = isDown();
    QPainterPath cap;
    cap.addRoundedRect(r, radius, radius);

    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, down ? colour.darker(115) : colour.lighter(118));
    shade.setColorAt(1, down ? colour.darker(105) : colour.darker(118));
    p.fillPath(cap, shade);
    p.setPen(QPen(colour.darker(170), 1.2));
    p.drawPath(cap);
    if (!down) {
        // A thin highlight along the top edge: the cap stands out of the body.
        p.setPen(QPen(QColor(255, 255, 255, 70), 1));
        p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
    }

    p.setFont(labelFont());
    p.setPen(colour.lightness() > 150 ? QColor(0x22, 0x26, 0x2c) : QColor(0xf2, 0xf4, 0xf7));
    p.drawText(r.translated(0, down ? 1 : 0), Qt::AlignCenter | Qt::TextWordWrap, text());
}
