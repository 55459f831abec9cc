#include "PxApplication.h"

#include "LineWriter.h"
#include "ProcessIdentity.h"
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "QCopOwner.h"
#include "RES_ICON_Reader.h"
#include "ZApplication.h"

#include <QDataStream>
#include <QIODevice>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// Columns of "ps -A -f": UID PID PPID C STIME TTY TIME CMD [args...]
const int pidField = 1;
const int commandField = 7;

const char* const unknownIcon = "fm_unknown_thb.gif";
const char* const cardIcon = "fm_memory_card_thb.gif";

// What one process-table line says. The pieces are views into the line, which
// outlives them: copying every field into a string of its own was most of
// what a record cost, and every refresh makes hundreds.
struct Columns
{
    QList<QStringView> fields;
    QList<QStringView> path;   // the command column split at "/"
    QString baseName;          // its last piece; the column itself when it has none
    QString displayName;       // a bracketed column whole ("[kworker/0:1]"), else baseName
    int pid = 0;               // 0 when the PID column is no decimal number
    bool hasCommand = false;
    bool defunct = false;      // "[name] <defunct>": ended, not yet reaped
};

// ps shows a process without a command line (a kernel thread, one that has
// ended) as its name in brackets; that name may hold a "/" ("[events/0]").
bool isBracketed(QStringView command)
{
    return command.size() > 2 && command.startsWith(QLatin1Char('['))
        && command.endsWith(QLatin1Char(']'));
}

Columns readColumns(QStringView line)
{
    Columns c;
    c.fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    if (c.fields.size() > pidField)
        c.pid = c.fields.at(pidField).toInt(&ok, 10);
    if (!ok)
        c.pid = 0;
    c.hasCommand = c.fields.size() > commandField;
    if (c.hasCommand) {
        const QStringView command = c.fields.at(commandField);
        c.path = command.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        c.baseName = (c.path.isEmpty() ? command : c.path.constLast()).toString();
        const bool bracketed = isBracketed(command);
        c.displayName = bracketed ? command.toString() : c.baseName;
        c.defunct = bracketed && c.fields.size() == commandField + 2
            && c.fields.constLast() == QLatin1String("<defunct>");
    }
    return c;
}

bool isSystemProcess(const QString& baseName)
{
    return baseName == QLatin1String("phone") || baseName == QLatin1String("windowsserver")
        || baseName == QLatin1String("misc1");
}

enum class Kind { Task, SystemProcess, Application };

// A line too short to have a command, or a pid below 1, names no process we
// could switch to or signal: a plain task, which forseKill() refuses. A
// system process keeps its channel out of the record whatever it registered.
// Any process may register any channel: only one held by the line's own
// process makes an application.
Kind classify(const Columns& c, const QByteArray& channel)
{
    if (!c.hasCommand || c.pid <= 0)
        return Kind::Task;
    if (isSystemProcess(c.baseName))
        return Kind::SystemProcess;
    return QCopChannel::ownerProcess(channel) == c.pid ? Kind::Application : Kind::Task;
}

struct CatalogueEntry
{
    int type = PxApplication::TypeCardInstalled;
    QString name;
    QString icon;
};

// value() rather than operator[]: a lookup must not detach the shared maps.
CatalogueEntry lookUp(const QString& key)
{
    const PxApplicationList* list = PxApplicationList::getInstance();
    return {list->getTypeMap().value(key, PxApplication::TypeCardInstalled),
            list->getNameMap().value(key), list->getIconMap().value(key)};
}

// A record without a channel shows the unknown icon. For an application, a
// system type names a system icon; otherwise the entry is an image file,
// and the card icon stands in when it cannot be loaded.
QPixmap chooseIcon(bool application, int type, const QString& iconEntry)
{
    RES_ICON_Reader reader;
    if (!application)
        return reader.getIcon(unknownIcon, true);
    if (type > PxApplication::TypePhoneInstalled && !iconEntry.isEmpty())
        return reader.getIcon(iconEntry.toLocal8Bit().constData(), true);
    const QPixmap icon = PxApplicationList::getInstance()->iconFile(iconEntry);
    return icon.isNull() ? reader.getIcon(cardIcon, true) : icon;
}

} // namespace

QString PxApplication::commandKey(const QList<QStringView>& pathComponents,
                                  const QList<QStringView>& fields)
{
    QString key;
    for (const QStringView component : pathComponents) {
        key += QLatin1Char('/');
        key += component;
    }
    for (qsizetype i = commandField + 1; i < fields.size(); ++i) {
        key += QLatin1Char(' ');
        key += fields.at(i);
    }
    return key;
}

PxApplication::PxApplication(QString line)
{
    const Columns columns = readColumns(line);
    pid = columns.pid;
    name = columns.displayName;
    defunct = columns.defunct;
    scanStart = PxApplicationList::getInstance()->getScanStart();

    const QByteArray candidate = ZApplication::applicationChannel(pid);
    QString iconEntry;
    switch (classify(columns, candidate)) {
    case Kind::Task:
        type = TypeNoChannel;
        break;
    case Kind::SystemProcess:
        type = TypeSystemNoIcon;
        break;
    case Kind::Application: {
        channel = candidate;
        const CatalogueEntry entry = lookUp(commandKey(columns.path, columns.fields));
        type = entry.type;
        if (!entry.name.isEmpty())
            name = entry.name;
        iconEntry = entry.icon;
        break;
    }
    }
    icon = chooseIcon(hasWidget(), type, iconEntry);
}

PxApplication::~PxApplication() = default;

bool PxApplication::standsFor(const Process& saved) const
{
    return saved.pid == pid && pid > 0 && ProcessIdentity::startedBefore(pid, saved.seenBefore);
}

bool PxApplication::stillRunning() const
{
    return standsFor(getProcess());
}

PxApplication::Fate PxApplication::fateOf(const Process& listed)
{
    if (listed.pid <= 0)
        return Fate::NotListed;
    if (ProcessIdentity::startTime(listed.pid) < 0)
        return Fate::Ended;
    return ProcessIdentity::startedBefore(listed.pid, listed.seenBefore) ? Fate::Running
                                                                          : Fate::NotListed;
}

QCopOwner PxApplication::reachableOwner() const
{
    if (!hasWidget() || !stillRunning())
        return QCopOwner();
    // Any process may hold any channel: only the record's own process counts.
    const QCopOwner owner = QCopOwner::of(channel);
    return owner.processId() == pid ? owner : QCopOwner();
}

void PxApplication::send(const QCopOwner& owner, const char* message)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << qint32(0);
    QCopChannel::send(owner, channel, message, data);
}

void PxApplication::raise()
{
    const QCopOwner owner = reachableOwner();
    if (!owner.isValid())
        return;
    // Never waits on stdout, and a closed one costs only the line.
    LineWriter::out(channel);
    send(owner, type == TypeIconClick ? "clickAppIcon()" : "raise()");
}

void PxApplication::hide()
{
    const QCopOwner owner = reachableOwner();
    if (owner.isValid())
        send(owner, "hide()");
}

void PxApplication::kill()
{
    const QCopOwner owner = reachableOwner();
    if (owner.isValid())
        send(owner, "quichQuit()");
}

void PxApplication::forseKill()
{
    // "kill -9 0" would hit our own process group and "kill -9 -1" everyone.
    // The check comes last before the shell: what stays open is the time the
    // shell takes to start, in which the process would have to end, be
    // reaped, and its pid go to a new process.
    if (pid <= 0 || !stillRunning())
        return;
    char command[256];
    std::snprintf(command, sizeof command, "kill -9 %d", pid);
    const int status = std::system(command);
    Q_UNUSED(status);
}
