#ifndef ZDIALOG_H
#define ZDIALOG_H

#include "KeyPressGuard.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QEventLoop;
class QFontMetrics;
class QLabel;
class QMouseEvent;
class QVBoxLayout;
class ZListBox;
class ZSoftKey;

// The frame shared by the phone's modal dialogs: a title bar, a body and the
// soft key bar, as wide as the screen and placed over the bottom of the active
// phone window. exec() returns 1 (QDialog::Accepted) when the dialog is
// confirmed (Return/Enter, F1 or the left key) and 0 when it is cancelled
// (Escape, F2 or the right key). A soft key without a text is not shown, and
// its F1 or F2 does nothing.
//
// The dialog belongs to the phone window it first appeared over: when that
// window is hidden, the dialog is hidden with it and exec() keeps waiting; it
// comes back when the window is shown again. exec() returns 0 if the window
// goes away or the application quits meanwhile, and the answer given if the
// hidden dialog is answered (accept(), reject(), done()).
//
// A dialog is never shown over another application: the window system keeps
// it with the phone window it belongs to (it is transient for it), behind
// another application's window that comes to the front, and up again with
// that phone window.
//
// The dialog acts only on what the user did after seeing it (KeyPressGuard):
// each time it becomes the active window (shown, shown again with its
// window, back after another application) it takes no tap for the
// platform's double-click interval (QStyleHints::mouseDoubleClickInterval),
// and no key until the user has paused that long; a burst of keys of which
// one was refused is refused whole. When it comes back to the front after
// being away (hidden with its window, or behind another application), its
// phone window gets a QEvent::WindowActivate, as an application that comes
// to the front does, although the dialog holds the focus.
//
// keepClear() names an area of a widget that the dialog must not cover (the
// entry it acts on): where the dialog's place at the bottom would cover it,
// it sits just above the area, or just below it when there is no room above;
// where neither has room and the widget is a ZListBox's viewport, the list is
// scrolled (past its last entry if need be) until the area is above the
// dialog, and back when the dialog closes.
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

    int exec() override;
    // Answering a dialog that is hidden with its window ends its exec() too.
    void done(int result) override;

    // area() gives the rectangle in widget's coordinates; asked each time the
    // dialog is placed.
    void keepClear(QWidget* widget, std::function<QRect()> area);

    // Desktop stand-in only (tests): the title as shown.
    QString title() const;

protected:
    // The body sits between the title bar and the keys; an empty key text
    // hides that key.
    QVBoxLayout* body() const { return bodyLayout; }
    void setKeyTexts(const QString& left, const QString& right);
    // The text with each word wider than `width` cut short with "…", as
    // the lists cut a long name (a web address is left whole).
    static QString fitLongWords(const QString& text, const QFontMetrics& metrics, int width);

    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QWidget* phoneWindow() const;
    void placeOverPhone();
    void followOwner(QEvent* e);
    void comeBack();
    bool takesPointer(QObject* receiver, const QMouseEvent* e);

    QLabel* titleBar;
    QVBoxLayout* bodyLayout;
    ZSoftKey* keys;

    QPointer<QWidget> owner;
    bool hiddenWithOwner = false;
    bool inExec = false;
    QEventLoop* waitingForOwner = nullptr;
    bool answeredWhileHidden = false;

    KeyPressGuard keyGuard;
    bool away = false; // deactivated while shown: another window came to the front

    QPointer<QWidget> clearOf;
    QPointer<ZListBox> scrolled; // scrolled to keep the area clear
    std::function<QRect()> clearArea;
};

#endif
