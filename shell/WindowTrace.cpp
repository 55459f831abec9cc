#include "WindowTrace.h"

#include "ZApplication.h"
#include "ZListBox.h"
#include "ZListItem.h"
#include "ZNavTabWidget.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

void WindowTrace::installIfWanted(ZApplication* application)
{
    if (!qEnvironmentVariableIsEmpty("VELKOR_TRACE_WINDOW"))
        application->installEventFilter(new WindowTrace(application));
}

WindowTrace::WindowTrace(ZApplication* application)
    : QObject(application), application(application)
{
}

bool WindowTrace::eventFilter(QObject* watched, QEvent* e)
{
    const char* line = nullptr;
    switch (e->type()) {
    case QEvent::Show: line = "window shown"; break;
    case QEvent::Hide: line = "window hidden"; break;
    case QEvent::WindowActivate: line = "window active"; break;
    default: return false;
    }
    if (watched == application->mainWidget()) {
        std::puts(line);
        std::fflush(stdout);
        // The window rebuilds its lists as it handles the activation, after
        // this filter: print them once that is done.
        if (e->type() == QEvent::WindowActivate)
            QTimer::singleShot(0, this, &WindowTrace::printLists);
    }
    return false;
}

void WindowTrace::printLists() const
{
    QWidget* window = application->mainWidget();
    auto* tabs = window ? window->findChild<ZNavTabWidget*>() : nullptr;
    for (int page = 0; tabs && page < tabs->count(); ++page) {
        auto* list = qobject_cast<ZListBox*>(tabs->widget(page));
        for (int row = 0; list && row < list->count(); ++row) {
            const QStringList lines = list->item(row)->data(ZListItem::LinesRole).toStringList();
            std::printf("page %d: %s\n", page, qPrintable(lines.join(QStringLiteral(" | "))));
        }
    }
    std::puts("lists end");
    std::fflush(stdout);
}
