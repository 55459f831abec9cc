/*
 * Builds a column of labels once, in the constructor, and afterwards only reports: event() turns
 * four event types into log lines and passes each event on to QWidget. The labels are not updated
 * later.
 */
#include "SampleWindow.h"

#include "SampleLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

SampleWindow::SampleWindow(const QString& title, const QString& commandLine, QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(title);
    // Only a starting size: a window manager may still change it.
    resize(240, 400);

    // A colour of its own per name, so two sample windows are told apart at a glance.
    const QColor colour = QColor::fromHsv(int(qHash(title) % 360), 90, 235);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);

    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(title, this);
    QFont big = name->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    name->setFont(big);
    name->setWordWrap(true);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    auto* pid = new QLabel(tr("PID %1").arg(QCoreApplication::applicationPid()), this);
    pid->setAlignment(Qt::AlignCenter);
    layout->addWidget(pid);
    auto* command = new QLabel(commandLine, this);
    command->setWordWrap(true);
    command->setAlignment(Qt::AlignCenter);
    QFont small = command->font();
    // Two points below the label's font, but not under 6: 7 gives 6, not 5.
    small.setPointSize(qMax(6, small.pointSize() - 2));
    command->setFont(small);
    layout->addWidget(command);
    // Takes up the spare height, so the labels stay together at the top.
    layout->addStretch();
}

bool SampleWindow::event(QEvent* e)
{
    switch (e->type()) {
    // Show and Hide can also come from the window system, as on restoring or minimising, not just
    // from show() and hide().
    case QEvent::Show:
        SampleLog::line("window shown");
        break;
    case QEvent::Hide:
        SampleLog::line("window hidden");
        break;
    case QEvent::WindowActivate:
        SampleLog::line("window active");
        break;
    case QEvent::WindowDeactivate:
        SampleLog::line("window inactive");
        break;
    default:
        break;
    }
    // Logged events must get here too, or QWidget would miss them.
    return QWidget::event(e);
}
