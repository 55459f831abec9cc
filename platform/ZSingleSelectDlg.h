#ifndef ZSINGLESELECTDLG_H
#define ZSINGLESELECTDLG_H

#include "ZDialog.h"

#include <QStringList>

class QLabel;
class ZListBox;

// A modal choice of one item from a list (see ZDialog for exec() and how to
// answer it). The first item starts checked; Up/Down move the check, Return
// or a click on the checked item confirms. getCheckedItemIndex() is the
// 0-based position in the list given, -1 with no items. The text above the
// items wraps; a word too long for a line is cut short with "…".
class ZSingleSelectDlg : public ZDialog
{
    Q_OBJECT

public:
    ZSingleSelectDlg(const QString& title, const QString& text, QWidget* parent = nullptr,
                     const char* name = nullptr, bool modal = true, Qt::WindowFlags flags = {},
                     int style = 0);
    ~ZSingleSelectDlg() override;

    void addItemsList(const QStringList& items);
    int getCheckedItemIndex() const;
    void setCheckedItemIndex(int index);

    // Desktop stand-in only (tests): the items as given.
    QStringList getItemsList() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QString message;
    QLabel* text;
    ZListBox* list;
};

#endif
