#ifndef ZAPPLICATION_H
#define ZAPPLICATION_H

#include <QApplication>
#include <QPointer>

class QCopChannel;
class QSocketNotifier;

// The phone's application object.
//
// From construction on, the process owns its application channel
// "EZX/Application/<pid>" and listens on "EZX/System". On the application
// channel: "raise()" and "clickAppIcon()" show, raise and activate the main
// widget; "hide()" hides it; "quichQuit()" calls slotQuickQuit(); anything else
// is ignored. "shutdown()" on "EZX/System" calls slotShutdown(). Both slots
// quit the event loop unless overridden. SIGTERM, SIGINT and SIGHUP also quit
// the event loop, so exec() returns and the program's own ending steps run;
// they stay handled until the process exits, so a second one during those
// steps changes nothing. Nothing else ends it: closing windows, the last one
// too, does not; a write to a pipe whose reader has gone fails instead of
// raising SIGPIPE; SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF and SIGPOLL
// are caught and do nothing (programs started from it get the defaults).
// Qt's own messages go to stderr through LineWriter, never blocking. Where
// Qt's X11 plugin ends the process because its display went away (status 1),
// one line on stderr says so.
// Before any window exists, the translations compiled into the program for
// the user's languages are installed (LanguageChoice; none spoken: English).
class ZApplication : public QApplication
{
    Q_OBJECT

public:
    enum Type { Tty, GuiClient, GuiServer };

    ZApplication(int& argc, char** argv, Type type = GuiClient);
    ~ZApplication() override;

    // Qt 6 dropped these from QApplication; the phone's programs still use them.
    virtual void setMainWidget(QWidget* widget);
    QWidget* mainWidget() const;

    static QByteArray applicationChannel(qint64 pid);
    // The same name written into `buffer`, for a look-up that may not keep
    // it (wrap it with QByteArray::fromRawData); returns its length.
    static constexpr int ApplicationChannelSize = 40;
    static qsizetype writeApplicationChannel(qint64 pid, char (&buffer)[ApplicationChannelSize]);

public slots:
    virtual void slotQuickQuit();
    virtual void slotShutdown();

private slots:
    void applicationMessage(const QByteArray& msg, const QByteArray& data);
    void systemMessage(const QByteArray& msg, const QByteArray& data);
    void signalArrived();

private:
    QPointer<QWidget> main;
    QCopChannel* appChannel = nullptr;
    QCopChannel* systemChannel = nullptr;
    QSocketNotifier* signalNotifier = nullptr;
};

#endif
