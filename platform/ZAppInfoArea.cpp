/*
 * Keeps a list of texts per area number and shows those of area 1 in one label, refilled after
 * each append or removal.
 */
#include "ZAppInfoArea.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

const int shownArea = 1;

} // namespace

ZAppInfoArea::ZAppInfoArea(QWidget* parent, const char* name, Qt::WindowFlags flags, int)
    : QWidget(parent, flags)
    , label(new QLabel(this))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // Without this a QWidget subclass does not paint a style sheet's background.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    label->setTextFormat(Qt::PlainText);
}

ZAppInfoArea::~ZAppInfoArea() = default;

void ZAppInfoArea::setActArea(int mode)
{
    actArea = mode;
}

void ZAppInfoArea::removeArea(int area)
{
    texts.remove(area);
    update();
}

void ZAppInfoArea::appendText(int area, const QString& text, const QString&)
{
    texts[area].append(text);
    update();
}

QString ZAppInfoArea::getText(int area) const
{
    // value() adds no entry for an unknown area and gives an empty string; "a" and "b" give "a b".
    return texts.value(area).join(QLatin1Char(' '));
}

void ZAppInfoArea::update()
{
    label->setText(getText(shownArea));
}
