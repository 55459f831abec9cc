#include "ZMessageDlg.h"

#include <QLabel>
#include <QVBoxLayout>

ZMessageDlg::ZMessageDlg(const QString& title, const QString& text, int, int, QWidget* parent,
                         const char* name, bool modal, Qt::WindowFlags flags)
    : ZDialog(title, parent, name, modal, flags)
    , message(new QLabel(text, this))
{
    message->setObjectName(QStringLiteral("ZDialogText"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setTextInteractionFlags(Qt::NoTextInteraction);
    body()->addWidget(message);
    setKeyTexts(tr("OK"), QString());
}

ZMessageDlg::~ZMessageDlg() = default;

QString ZMessageDlg::text() const
{
    return message->text();
}
