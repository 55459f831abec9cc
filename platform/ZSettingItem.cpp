/*
 * Passes its arguments to ZListItem and adds no behaviour of its own.
 */
#include "ZSettingItem.h"

ZSettingItem::ZSettingItem(ZListBox* container, const QString& text)
    : ZListItem(container, text)
{
}

ZSettingItem::~ZSettingItem() = default;
