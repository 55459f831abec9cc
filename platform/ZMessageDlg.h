#ifndef ZMESSAGEDLG_H
#define ZMESSAGEDLG_H

#include "ZDialog.h"

class QLabel;

// A modal message with one "OK" key (see ZDialog). Return, Escape or either
// soft key closes it; exec() returns when it is closed. The text is plain and
// wraps; each "\n" starts a new line. A TypeWarning message closes only by a
// soft key (F1, F2) or Escape: Return and the arrows are taken and do nothing,
// so keys pressed in a hurry stay with the message. Other types, and the
// extra integer, are accepted for compatibility and do not change the dialog.
class ZMessageDlg : public ZDialog
{
    Q_OBJECT

public:
    enum { TypeWarning = 3 };

    ZMessageDlg(const QString& title, const QString& text, int type = 0, int timeout = 0,
                QWidget* parent = nullptr, const char* name = nullptr, bool modal = true,
                Qt::WindowFlags flags = {});
    ~ZMessageDlg() override;

    // Desktop stand-in only (tests): the text as given.
    QString text() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool warning;
    QString plainText;
    QLabel* message;
};

#endif
