#include "ZKbMainWidget.h"

#include "ZSoftKey.h"

#include <QKeyEvent>

void ZKbMainWidget::keyPressEvent(QKeyEvent* e)
{
    int index = -1;
    switch (e->key()) {
    case Qt::Key_F1:
    case Qt::Key_Context1:
        index = ZSoftKey::LEFT;
        break;
    case Qt::Key_F2:
    case Qt::Key_Context2:
        index = ZSoftKey::RIGHT;
        break;
    default:
        ZMainWidget::keyPressEvent(e);
        return;
    }
    // A held key would open the menu or hide the window over and over.
    if (ZSoftKey* bar = getSoftKey(); bar && !e->isAutoRepeat())
        bar->click(index);
    e->accept();
}
