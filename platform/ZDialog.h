#ifndef ZDIALOG_H
#define ZDIALOG_H

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The frame shared by the phone's modal dialogs: a title bar, a body and a
// row of two soft keys, as wide as the screen and placed over the bottom of
// the active phone window. exec() returns 1 (QDialog::Accepted) when the
// dialog is confirmed (Return/Enter, F1 or the left key) and 0 when it is
// cancelled (Escape, F2 or the right key).
//
// Answering a dialog without a person, e.g. from a test: exec() runs a nested
// event loop, so arrange beforehand (a QTimer, or an event filter that sees the
// dialog's Show event) to find it with QApplication::activeModalWidget() and
// call accept() or reject() (after setCheckedItemIndex() for a choice), or send
// it the keys above.
class ZDialog : public QDialog
{
    Q_OBJECT

public:
    ZDialog(const QString& title, QWidget* parent = nullptr, const char* name = nullptr,
            bool modal = true, Qt::WindowFlags flags = {});
    ~ZDialog() override;

    QString title() const;
    QString keyText(int index) const;

protected:
    // The body sits between the title bar and the keys; an empty key text
    // hides that key.
    QVBoxLayout* body() const { return bodyLayout; }
    void setKeyTexts(const QString& left, const QString& right);

    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void placeOverPhone();

    QLabel* titleBar;
    QVBoxLayout* bodyLayout;
    QPushButton* keys[2];
};

#endif
