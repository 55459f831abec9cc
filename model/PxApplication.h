#ifndef PXAPPLICATION_H
#define PXAPPLICATION_H

#include <QByteArray>
#include <QPixmap>
#include <QString>

// One running process, as one line of "ps -A -f" showed it at the last scan.
//
// The constructor does all the work (pid, display name, icon, application
// channel, type code) and the record never changes afterwards. Only
// PxApplicationList makes and deletes records, during its refresh(), after the
// catalogue of that refresh has been read. Icons are pixmaps: a
// QGuiApplication must exist.
class PxApplication
{
public:
    enum Type {
        TypeCardInstalled = 0,
        TypePhoneInstalled = 1,
        TypeSystemWithIcon = 2,
        TypeIconClick = 3,
        TypeSystemNoIcon = 4,
        TypeNoChannel = 5,
    };

    explicit PxApplication(QString line);
    virtual ~PxApplication();

    bool hasWidget() const { return !channel.isEmpty(); }
    int getPid() const { return pid; }
    QString& getName() { return name; }
    QPixmap& getIcon() { return icon; }
    int getType() const { return type; }
    const QByteArray& getChannel() const { return channel; }

    // Control. raise(), hide() and kill() message the application over its
    // channel and do nothing for a record without one; forseKill() sends
    // signal 9 to the process, never to a pid below 1.
    void raise();
    void hide();
    void kill();
    void forseKill();

    // The key under which the catalogue files a command line: "/" before each
    // path component of the command, then " " before each argument.
    static QString commandKey(const QStringList& pathComponents, const QStringList& fields);

private:
    void send(const char* message);

    int pid = 0;
    QString name;
    QPixmap icon;
    QByteArray channel;
    int type = TypeNoChannel;
};

#endif
