#ifndef PHONEKEY_H
#define PHONEKEY_H

#include <QAbstractButton>
#include <QColor>

// One key of the drawn handset: a rounded cap in its colour with a label,
// pressed-in while held. Takes no keyboard focus: the host keyboard belongs
// to the phone window, which hands keys to the phone's screen.
class PhoneKey : public QAbstractButton
{
    Q_OBJECT

public:
    PhoneKey(const QString& label, const QColor& colour, QWidget* parent = nullptr);

    // The label is drawn centred in this rectangle, wrapped at word ends,
    // in this font.
    QRectF labelRect() const;
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor colour;
};

#endif
