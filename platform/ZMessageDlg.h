#ifndef ZMESSAGEDLG_H
#define ZMESSAGEDLG_H

#include "ZDialog.h"

class QLabel;

// A modal message with one "OK" key (see ZDialog). Return, Escape or either
// soft key closes it; exec() returns when it is closed. The text is plain and
// wraps; each "\n" starts a new line. The type and the extra integer are
// accepted for compatibility and do not change the dialog.
class ZMessageDlg : public ZDialog
{
    Q_OBJECT

public:
    ZMessageDlg(const QString& title, const QString& text, int type = 0, int timeout = 0,
                QWidget* parent = nullptr, const char* name = nullptr, bool modal = true,
                Qt::WindowFlags flags = {});
    ~ZMessageDlg() override;

    // Desktop stand-in only (tests): the text as given.
    QString text() const;

private:
    QString plainText;
    QLabel* message;
};

#endif
