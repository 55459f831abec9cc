#include "ZSoftKey.h"

#include "ZOptionsMenu.h"

#include <QHBoxLayout>
#include <QPushButton>

ZSoftKey::ZSoftKey(const char* name, QWidget* parent, QObject*)
    : QWidget(parent)
{
    if (name && *name)
        setObjectName(QString::fromLatin1(name));
    // Without this attribute a plain QWidget subclass does not paint its style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each key is its whole half of the bar, its text at the bar's edge; a
    // hidden key keeps its half empty.
    QSizePolicy half(QSizePolicy::Ignored, QSizePolicy::Expanding);
    half.setRetainSizeWhenHidden(true);
    for (int i = 0; i < 2; ++i) {
        keys[i] = new QPushButton(this);
        keys[i]->setObjectName(QString::fromLatin1(i == LEFT ? "ZSoftKeyLeft" : "ZSoftKeyRight"));
        keys[i]->setFocusPolicy(Qt::NoFocus);
        // Push buttons in a dialog are auto-default, and Enter could press one.
        keys[i]->setAutoDefault(false);
        keys[i]->setSizePolicy(half);
        // Hidden explicitly, so showing the bar leaves it hidden until setText() gives it a text.
        keys[i]->hide();
        connect(keys[i], &QPushButton::clicked, this, [this, i] { keyClicked(i); });
        layout->addWidget(keys[i], 1);
    }
}

ZSoftKey::~ZSoftKey() = default;

QPushButton* ZSoftKey::key(int index) const
{
    return index == LEFT || index == RIGHT ? keys[index] : nullptr;
}

void ZSoftKey::setText(int index, const QString& text, int)
{
    if (QPushButton* button = key(index)) {
        button->setText(text);
        button->setVisible(!text.isEmpty());
    }
}

QString ZSoftKey::text(int index) const
{
    const QPushButton* button = key(index);
    return button ? button->text() : QString();
}

void ZSoftKey::setOptMenu(int index, ZOptionsMenu* menu)
{
    if (!key(index))
        return;
    if (menus[index])
        disconnect(menus[index], nullptr, this, nullptr);
    menus[index] = menu;
    if (!menu)
        return;
    // While the menu is open the keys act on it (ZOptionsMenu): say so.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        for (int i = 0; i < 2; ++i)
            textsBeforeMenu[i] = text(i);
        setText(LEFT, tr("Select"));
        setText(RIGHT, tr("Back"));
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        for (int i = 0; i < 2; ++i)
            setText(i, textsBeforeMenu[i]);
    });
}

ZOptionsMenu* ZSoftKey::getOptMenu(int index) const
{
    return key(index) ? menus[index].data() : nullptr;
}

void ZSoftKey::setClickedSlot(int index, const QObject* receiver, const char* slot)
{
    QPushButton* button = key(index);
    if (!button)
        return;
    // Drops the earlier slot first, so one press never runs two; a null receiver or slot leaves
    // the key without one.
    disconnect(clickConnections[index]);
    if (receiver && slot)
        clickConnections[index] = connect(button, SIGNAL(clicked()), receiver, slot);
}

void ZSoftKey::click(int index)
{
    if (QPushButton* button = key(index))
        button->click();
}

void ZSoftKey::keyClicked(int index)
{
    if (ZOptionsMenu* menu = menus[index])
        menu->showMenu();
}
