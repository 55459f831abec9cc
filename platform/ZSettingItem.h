#ifndef ZSETTINGITEM_H
#define ZSETTINGITEM_H

#include "ZListItem.h"

// A list entry with an icon (field 0) and lines of text (field 1); see
// ZListItem.
class ZSettingItem : public ZListItem
{
public:
    explicit ZSettingItem(ZListBox* container = nullptr, const QString& text = QString());
    ~ZSettingItem() override;
};

#endif
