#include "ZDialog.h"

#include "ZGlobal.h"
#include "ZMainWidget.h"
#include "ZSkin.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ZDialog::ZDialog(const QString& title, QWidget* parent, const char* name, bool modal,
                 Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::Dialog | Qt::FramelessWindowHint)
    , titleBar(new QLabel(title, this))
    , bodyLayout(new QVBoxLayout)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setWindowTitle(title);
    ZSkin::apply(this);
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(ZGlobal::getScreenR().width());

    titleBar->setObjectName(QStringLiteral("ZTitleBar"));
    titleBar->setTextFormat(Qt::PlainText);
    titleBar->setFixedHeight(ZGlobal::getTitleR().height());

    auto* keyBar = new QWidget(this);
    keyBar->setObjectName(QStringLiteral("ZDialogKeys"));
    keyBar->setAttribute(Qt::WA_StyledBackground);
    keyBar->setStyleSheet(QStringLiteral(
        "QWidget#ZDialogKeys { background: #26323e; }"
        "QPushButton { background: transparent; color: #f4f7fa; border: none; font-size: 14px;"
        "  font-weight: bold; padding: 0 12px; }"
        "QPushButton:pressed { background: #3b4d60; }"));
    keyBar->setFixedHeight(ZGlobal::getSoftKeyR().height());
    auto* keyLayout = new QHBoxLayout(keyBar);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        keys[i] = new QPushButton(keyBar);
        keys[i]->setFocusPolicy(Qt::NoFocus);
        keys[i]->setAutoDefault(false);
        keys[i]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        keys[i]->hide();
    }
    connect(keys[0], &QPushButton::clicked, this, &QDialog::accept);
    connect(keys[1], &QPushButton::clicked, this, &QDialog::reject);
    keyLayout->addWidget(keys[0]);
    keyLayout->addStretch(1);
    keyLayout->addWidget(keys[1]);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addLayout(bodyLayout, 1);
    layout->addWidget(keyBar);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

ZDialog::~ZDialog() = default;

QString ZDialog::title() const
{
    return titleBar->text();
}

QString ZDialog::keyText(int index) const
{
    return index == 0 || index == 1 ? keys[index]->text() : QString();
}

void ZDialog::setKeyTexts(const QString& left, const QString& right)
{
    keys[0]->setText(left);
    keys[0]->setVisible(!left.isEmpty());
    keys[1]->setText(right);
    keys[1]->setVisible(!right.isEmpty());
}

void ZDialog::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F1:
    case Qt::Key_Context1:
        if (!e->isAutoRepeat())
            accept();
        break;
    case Qt::Key_Escape:
    case Qt::Key_F2:
    case Qt::Key_Context2:
        reject();
        break;
    default:
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
}

void ZDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    placeOverPhone();
    activateWindow();
}

void ZDialog::placeOverPhone()
{
    // Over the phone window the user was looking at: the active one, or else
    // any shown main widget.
    QWidget* phone = QApplication::activeWindow();
    if (!qobject_cast<ZMainWidget*>(phone)) {
        phone = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ZMainWidget*>(w) && w->isVisible()) {
                phone = w;
                break;
            }
        }
    }
    if (!phone)
        return;
    const QPoint bottomLeft = phone->mapToGlobal(QPoint(0, ZGlobal::getScreenR().bottom() + 1));
    move(bottomLeft.x(), bottomLeft.y() - height());
}
