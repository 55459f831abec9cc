#ifndef SAMPLEWINDOW_H
#define SAMPLEWINDOW_H

#include <QWidget>

// The sample application's one phone-sized window: its name, pid and command
// line. Every change of visibility or activation is logged on stdout
// ("window shown", "window hidden", "window active", "window inactive"), so a
// test or the demo log can see what a message did to the window.
class SampleWindow : public QWidget
{
    Q_OBJECT

public:
    SampleWindow(const QString& title, const QString& commandLine, QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
};

#endif
