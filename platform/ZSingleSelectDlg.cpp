#include "ZSingleSelectDlg.h"

#include "ZListBox.h"
#include "ZListItem.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const int maxVisibleRows = 6;

} // namespace

ZSingleSelectDlg::ZSingleSelectDlg(const QString& title, const QString& message, QWidget* parent,
                                   const char* name, bool modal, Qt::WindowFlags flags, int)
    : ZDialog(title, parent, name, modal, flags)
    , message(message)
    , text(new QLabel(message, this))
    , list(new ZListBox(QStringLiteral("%M"), this))
{
    text->setObjectName(QStringLiteral("ZDialogText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setVisible(!message.isEmpty());
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    body()->addWidget(text);
    body()->addWidget(list);
    setKeyTexts(tr("Select"), tr("Cancel"));
    connect(list, &ZListBox::selected, this, &QDialog::accept);
    list->setFocus();
}

ZSingleSelectDlg::~ZSingleSelectDlg() = default;

void ZSingleSelectDlg::addItemsList(const QStringList& items)
{
    for (const QString& item : items)
        list->insertItem(new ZListItem(list, item));
    // A second call appends to the list, so a choice already made is kept.
    if (list->currentItem() < 0)
        list->setCurrentItem(0);
    // Sums the first rows' own heights: 9 rows of 20 pixels give 120 and the rest scroll, while no
    // items give 0.
    int height = 0;
    for (int row = 0; row < list->count() && row < maxVisibleRows; ++row)
        height += list->sizeHintForRow(row);
    list->setFixedHeight(height);
}

void ZSingleSelectDlg::resizeEvent(QResizeEvent* e)
{
    ZDialog::resizeEvent(e);
    const QString shown = fitLongWords(message, text->fontMetrics(), text->contentsRect().width());
    if (shown != text->text())
        text->setText(shown);
}

QStringList ZSingleSelectDlg::getItemsList() const
{
    QStringList items;
    // An entry with empty text has no lines; value(0) then yields an empty string instead of
    // reading past the end.
    for (int row = 0; row < list->count(); ++row)
        items.append(list->item(row)->data(ZListItem::LinesRole).toStringList().value(0));
    return items;
}

int ZSingleSelectDlg::getCheckedItemIndex() const
{
    return list->currentItem();
}

void ZSingleSelectDlg::setCheckedItemIndex(int index)
{
    list->setCurrentItem(index);
}
