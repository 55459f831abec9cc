#include "WindowTrace.h"

#include "LineWriter.h"
#include "PxApplicationList.h"
#include "ZApplication.h"
#include "ZListBox.h"
#include "ZListItem.h"
#include "ZNavTabWidget.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <ctime>

void WindowTrace::installIfWanted(ZApplication* application)
{
    if (!qEnvironmentVariableIsEmpty("VELKOR_TRACE_WINDOW"))
        application->installEventFilter(new WindowTrace(application));
}

WindowTrace::WindowTrace(ZApplication* application)
    : QObject(application)
    , application(application)
    , timed(qgetenv("VELKOR_TRACE_WINDOW") == "timed")
{
}

bool WindowTrace::eventFilter(QObject* watched, QEvent* e)
{
    QWidget* window = application->mainWidget();
    if (!window)
        return false;
    // The first paint after an activation or a rebuild is what the user sees:
    // it is let through first and the lists printed behind it, so that the
    // trace costs the user's wait nothing. Lists being rebuilt are printed
    // once whole (the rebuild's end asks for a print of its own).
    const bool paints = (watched == window && e->type() == QEvent::UpdateRequest)
        || (watched == window->windowHandle() && e->type() == QEvent::Expose);
    if (paints && printPending && !painting && !PxApplicationList::getInstance()->isRefreshing()) {
        painting = true;
        QCoreApplication::sendEvent(watched, e);
        painting = false;
        timespec now = {};
        if (timed)
            clock_gettime(CLOCK_MONOTONIC, &now);
        printPending = false;
        printLists(qint64(now.tv_sec) * 1000000000 + now.tv_nsec);
        return true;
    }
    if (e->type() == QEvent::Show && watched != window && qobject_cast<QDialog*>(watched)) {
        // Once placed: where the dialog is, and the entry it acts on.
        QPointer<QWidget> dialog = static_cast<QWidget*>(watched);
        QTimer::singleShot(0, this, [this, dialog] {
            if (dialog && dialog->isVisible())
                printDialog(dialog);
        });
    }
    if (watched != window)
        return false;
    switch (e->type()) {
    case QEvent::Show:
        LineWriter::out("window shown");
        break;
    case QEvent::Hide:
        LineWriter::out("window hidden");
        break;
    case QEvent::WindowActivate:
        // A hidden window that gets the focus back does nothing with it.
        if (!window->isVisible())
            break;
        LineWriter::out("window active");
        schedulePrint();
        break;
    default:
        // The window tells of each rebuild, whatever started it (an
        // activation, one put off behind a flood, the menu, a refused
        // action), with an event of its own sent to itself; a flood's put-off
        // rebuild waits for another it posts itself. After each, print again
        // (the print is made after the next paint).
        if (e->type() >= QEvent::User && e->type() <= QEvent::MaxUser)
            schedulePrint();
        break;
    }
    return false;
}

// The window rebuilds its lists once it has seen the messages already
// waiting, and then paints them: they are printed after that paint. A
// rebuild that changes nothing in view (only the page not shown) paints
// nothing of its own: the trace asks for that paint, so that what it prints
// is never older than the lists.
void WindowTrace::schedulePrint()
{
    QWidget* window = application->mainWidget();
    if (window && window->isVisible()) {
        printPending = true;
        window->update();
    }
}

void WindowTrace::printDialog(const QWidget* dialog) const
{
    QWidget* window = application->mainWidget();
    auto* tabs = window ? window->findChild<ZNavTabWidget*>() : nullptr;
    auto* list = tabs ? qobject_cast<ZListBox*>(tabs->currentWidget()) : nullptr;
    if (!list || !window->isVisible())
        return;
    const QRect at(window->mapFromGlobal(dialog->mapToGlobal(QPoint(0, 0))), dialog->size());
    QByteArray line = "dialog at " + QByteArray::number(at.top()) + ".." + QByteArray::number(at.bottom());
    if (ZListItem* item = list->item(list->currentItem())) {
        QRect entry = list->visualItemRect(item).intersected(list->viewport()->rect());
        entry.moveTopLeft(window->mapFromGlobal(list->viewport()->mapToGlobal(entry.topLeft())));
        line += ", entry in view at " + QByteArray::number(entry.top()) + ".." + QByteArray::number(entry.bottom());
    }
    LineWriter::out(line);
}

void WindowTrace::printLists(qint64 paintedNs) const
{
    QWidget* window = application->mainWidget();
    if (!window || !window->isVisible())
        return;
    LineWriter::out("window painted");
    // A write per line would cost more than building the lists: lines go out
    // in blocks of whole lines, each as large as the writer takes at once.
    QByteArray block;
    const auto add = [&block](const QByteArray& line) {
        if (!block.isEmpty() && block.size() + 1 + line.size() > LineWriter::maxLineBytes) {
            LineWriter::out(block);
            block.clear();
        }
        if (!block.isEmpty())
            block += '\n';
        block += line.left(LineWriter::maxLineBytes);
    };
    auto* tabs = window->findChild<ZNavTabWidget*>();
    for (int page = 0; tabs && page < tabs->count(); ++page) {
        auto* list = qobject_cast<ZListBox*>(tabs->widget(page));
        for (int row = 0; list && row < list->count(); ++row) {
            const QStringList lines = list->item(row)->getSubItems(ZListItem::TextField);
            add("page " + QByteArray::number(page) + ": " + lines.join(QStringLiteral(" | ")).toLocal8Bit());
        }
    }
    add("lists end");
    if (timed)
        add("painted at " + QByteArray::number(paintedNs));
    LineWriter::out(block);
}
