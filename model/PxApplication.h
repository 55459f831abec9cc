#ifndef PXAPPLICATION_H
#define PXAPPLICATION_H

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringView>

class QCopOwner;

// One running process, as one line of "ps -A -f" showed it at the last scan.
//
// The constructor does all the work (pid, display name, icon, application
// channel, type code) and the record never changes afterwards. Only
// PxApplicationList makes and deletes records, during its refresh(), after the
// catalogue of that refresh has been read. Icons are pixmaps: a
// QGuiApplication must exist.
//
// A record stands for the process its scan listed, not for whatever process
// has that pid later: the control operations act only while that process
// still runs, and message it only while it owns its channel itself.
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

    // Which process a record stands for, in a form that outlives the record
    // (records go at every refresh). standsFor() tells whether a record of a
    // later scan stands for the same process as a saved one.
    struct Process
    {
        int pid = 0;
        qint64 seenBefore = -1; // the process started before this mark
    };
    Process getProcess() const { return {pid, scanStart}; }
    bool standsFor(const Process& saved) const;

    // Whether the process the scan listed still runs (false once its pid has
    // gone, or gone to another process).
    bool stillRunning() const;

    // What became of a listed process: it still runs; it has ended (no
    // process has its pid); or the process at its pid cannot be told apart
    // from one started since the scan (started in the scan's own clock tick,
    // or later), so it is not the process that was listed.
    enum class Fate { Running, Ended, NotListed };
    static Fate fateOf(const Process& listed);

    // A process that has ended but that its parent has not reaped: ps shows
    // it as "[name] <defunct>". It is no longer running and is not listed.
    bool isDefunct() const { return defunct; }

    // Control: nothing happens unless stillRunning(). raise(), hide() and
    // kill() message the application over its channel, and only when it owns
    // that channel itself; they do nothing for a record without one.
    // forseKill() sends signal 9 to the process, never to a pid below 1.
    void raise();
    void hide();
    void kill();
    void forseKill();

private:
    struct Reading;
    explicit PxApplication(Reading reading);
    static Reading read(const QString& line);

    QCopOwner reachableOwner() const;
    void send(const QCopOwner& owner, const char* message);

    int pid = 0;
    QString name;
    QPixmap icon;
    QByteArray channel;
    int type = TypeNoChannel;
    qint64 scanStart = -1;
    bool defunct = false;
};

#endif
