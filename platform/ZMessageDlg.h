#ifndef ZMESSAGEDLG_H
#define ZMESSAGEDLG_H

#include "ZDialog.h"

class QLabel;

// A modal message with one "OK" key, the left one (see ZDialog). Return,
// Escape or that key (F1) closes it; the right key is blank and does nothing.
// exec() returns when it is closed. The text is plain and wraps; each "\n"
// starts a new line, and a word too long for a line is cut short with "…".
// A TypeWarning message closes only by its key (F1) or Escape: Return and the
// arrows are taken and do nothing, so keys pressed in a hurry stay with the
// message. Other types, and the extra integer, are accepted for
// compatibility and do not change the dialog.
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
    void resizeEvent(QResizeEvent* e) override;

private:
    bool warning;
    QString plainText;
    QLabel* message;
};

#endif
