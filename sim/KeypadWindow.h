#ifndef KEYPADWINDOW_H
#define KEYPADWINDOW_H

#include <QWidget>

#include "KmsgWriter.h"

class QLabel;

// A few keys of the phone's keypad and a button for the task manager's
// chord; each press writes its keypad line(s) into the simulated kernel log.
class KeypadWindow : public QWidget
{
    Q_OBJECT

public:
    explicit KeypadWindow(const QString& root, QWidget* parent = nullptr);

private:
    void press(const QStringList& codes);

    KmsgWriter writer;
    QLabel* status = nullptr;
};

#endif
