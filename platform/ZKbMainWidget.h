#ifndef ZKBMAINWIDGET_H
#define ZKBMAINWIDGET_H

#include "ZMainWidget.h"

// A main widget driven by the phone's keypad: F1 (or the Context1 key) presses
// the left soft key, F2 (or Context2) the right one, wherever the focus is in
// the window, unless a child widget takes the key itself.
class ZKbMainWidget : public ZMainWidget
{
    Q_OBJECT

public:
    using ZMainWidget::ZMainWidget;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

#endif
