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
#include <QStringTokenizer>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Columns of "ps -A -f": UID PID PPID C STIME TTY TIME CMD [args...]
const int pidField = 1;
const int commandField = 7;

const char* const unknownIcon = "fm_unknown_thb.gif";
const char* const cardIcon = "fm_memory_card_thb.gif";

// What one process-table line says. The pieces are views into the line, which
// outlives them: a scan makes a record for every process, and copying or
// listing every field was most of what a record cost.
struct Columns
{
    QStringView command;       // the command column, empty when the line has none
    QStringView arguments;     // from the first argument to the end of the last, as printed
    QStringView baseName;      // the command's last "/" piece; the column itself when it has none
    QStringView displayName;   // a bracketed column whole ("[kworker/0:1]"), else baseName
    int pid = 0;               // 0 when the PID column is no decimal number
    bool hasCommand = false;
    bool defunct = false;      // "[name] <defunct>": ended, not yet reaped
    bool spacedOnce = true;    // one space between the command and each argument
};

// ps shows a process without a command line (a kernel thread, one that has
// ended) as its name in brackets; that name may hold a "/" ("[events/0]").
bool isBracketed(QStringView command)
{
    return command.size() > 2 && command.startsWith(QLatin1Char('['))
        && command.endsWith(QLatin1Char(']'));
}

// A PID column of decimal digits, with a sign or not, is read here: every
// line has one. Anything else gets QStringView::toInt()'s reading, as every
// column used to. A number beyond int is no pid: 0.
int readPid(QStringView column)
{
    const QChar* p = column.data();
    const QChar* const end = p + column.size();
    const bool negative = p != end && *p == QLatin1Char('-');
    if (p != end && (negative || *p == QLatin1Char('+')))
        ++p;
    if (p == end)
        return 0;
    const qint64 limit = negative ? -qint64(std::numeric_limits<int>::min())
                                  : qint64(std::numeric_limits<int>::max());
    qint64 value = 0;
    for (; p != end; ++p) {
        const char16_t c = p->unicode();
        if (c < '0' || c > '9') {
            bool ok = false;
            const int pid = column.toInt(&ok, 10);
            return ok ? pid : 0;
        }
        value = value * 10 + (c - '0');
        if (value > limit)
            return 0;
    }
    return int(negative ? -value : value);
}

// Fields are what lies between single spaces, empty ones dropped: runs of
// spaces and spaces at either end make none (tabs are no separator).
Columns readColumns(QStringView line)
{
    Columns c;
    const QChar* const text = line.data();
    const qsizetype size = line.size();
    qsizetype fields = 0;
    QStringView last;
    qsizetype argumentsFrom = -1;
    qsizetype commandLineLength = 0; // the command's and arguments' characters, without spaces
    for (qsizetype i = 0; i < size;) {
        if (text[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        const qsizetype from = i;
        while (i < size && text[i] != QLatin1Char(' '))
            ++i;
        last = QStringView(text + from, i - from);
        if (fields == pidField) {
            c.pid = readPid(last);
        } else if (fields == commandField) {
            c.command = last;
            commandLineLength = last.size();
        } else if (fields > commandField) {
            if (argumentsFrom < 0)
                argumentsFrom = from;
            commandLineLength += last.size();
            c.arguments = QStringView(text + argumentsFrom, i - argumentsFrom);
        }
        ++fields;
    }
    c.hasCommand = fields > commandField;
    if (!c.hasCommand)
        return c;
    const QChar* const commandLineEnd = last.data() + last.size();
    c.spacedOnce = commandLineEnd - c.command.data() == commandLineLength + (fields - commandField - 1);

    // The last non-empty "/" piece of the command.
    const QStringView command = c.command;
    qsizetype end = command.size();
    while (end > 0 && command[end - 1] == QLatin1Char('/'))
        --end;
    qsizetype begin = end;
    while (begin > 0 && command[begin - 1] != QLatin1Char('/'))
        --begin;
    c.baseName = end > 0 ? command.sliced(begin, end - begin) : command;
    const bool bracketed = isBracketed(command);
    c.displayName = bracketed ? command : c.baseName;
    c.defunct = bracketed && fields == commandField + 2 && last == QLatin1String("<defunct>");
    return c;
}

bool isSystemProcess(QStringView baseName)
{
    return baseName == QLatin1String("phone") || baseName == QLatin1String("windowsserver")
        || baseName == QLatin1String("misc1");
}

enum class Kind { Task, SystemProcess, Application };

// A line too short to have a command, or a pid below 1, names no process we
// could switch to or signal: a plain task, which forseKill() refuses. A
// system process keeps its channel out of the record whatever it registered.
// Any process may register any channel: only one held by the line's own
// process makes an application. The channel is looked up where it is
// written, and kept only by an application (most processes have none).
Kind classify(const Columns& c, QByteArray& channel)
{
    if (!c.hasCommand || c.pid <= 0)
        return Kind::Task;
    if (isSystemProcess(c.baseName))
        return Kind::SystemProcess;
    char buffer[ZApplication::ApplicationChannelSize];
    const QByteArray candidate =
        QByteArray::fromRawData(buffer, ZApplication::writeApplicationChannel(c.pid, buffer));
    if (QCopChannel::ownerProcess(candidate) != c.pid)
        return Kind::Task;
    channel = QByteArray(candidate.constData(), candidate.size());
    return Kind::Application;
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

// The key under which the catalogue files a command line: "/" before each
// path component of the command, then " " before each argument. As ps prints
// most lines, that is the line's own end, looked up where it lies.
QString commandKey(const Columns& c)
{
    const QStringView command = c.command;
    const bool plainPath = command.startsWith(QLatin1Char('/')) && !command.endsWith(QLatin1Char('/'))
        && !command.contains(QLatin1String("//"));
    if (plainPath && c.spacedOnce) {
        const QChar* const end = c.arguments.isEmpty() ? command.data() + command.size()
                                                       : c.arguments.data() + c.arguments.size();
        return QString::fromRawData(command.data(), end - command.data());
    }
    QString key;
    key.reserve(command.size() + 1 + c.arguments.size());
    for (const QStringView component : command.tokenize(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        key += QLatin1Char('/');
        key += component;
    }
    for (const QStringView argument : c.arguments.tokenize(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        key += QLatin1Char(' ');
        key += argument;
    }
    return key;
}

} // namespace

// What a line makes of a record, all but its icon: the icon is made last,
// straight into the record (even an empty pixmap costs to make and drop),
// from what no other member takes, whatever the order members are made in.
struct PxApplication::Reading
{
    int pid = 0;
    QString name;
    QByteArray channel;
    bool application = false; // has its channel
    int type = TypeNoChannel;
    qint64 scanStart = -1;
    bool defunct = false;
    QString iconEntry;
};

PxApplication::PxApplication(QString line) : PxApplication(read(line))
{
}

PxApplication::PxApplication(Reading reading)
    : pid(reading.pid),
      name(std::move(reading.name)),
      icon(chooseIcon(reading.application, reading.type, reading.iconEntry)),
      channel(std::move(reading.channel)),
      type(reading.type),
      scanStart(reading.scanStart),
      defunct(reading.defunct)
{
}

PxApplication::Reading PxApplication::read(const QString& line)
{
    const Columns columns = readColumns(line);
    Reading r;
    r.pid = columns.pid;
    r.name = columns.displayName.toString();
    r.defunct = columns.defunct;
    r.scanStart = PxApplicationList::getInstance()->getScanStart();

    switch (classify(columns, r.channel)) {
    case Kind::Task:
        r.type = TypeNoChannel;
        break;
    case Kind::SystemProcess:
        r.type = TypeSystemNoIcon;
        break;
    case Kind::Application: {
        r.application = true;
        const CatalogueEntry entry = lookUp(commandKey(columns));
        r.type = entry.type;
        if (!entry.name.isEmpty())
            r.name = entry.name;
        r.iconEntry = entry.icon;
        break;
    }
    }
    return r;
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
