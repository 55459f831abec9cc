#include "PxApplication.h"

#include "EzxPath.h"
#include "LineWriter.h"
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "RES_ICON_Reader.h"

#include <QDataStream>
#include <QFileInfo>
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

bool isSystemProcess(const QString& baseName)
{
    return baseName == QLatin1String("phone") || baseName == QLatin1String("windowsserver")
        || baseName == QLatin1String("misc1");
}

} // namespace

QString PxApplication::commandKey(const QStringList& pathComponents, const QStringList& fields)
{
    QString key;
    for (const QString& component : pathComponents)
        key += QLatin1Char('/') + component;
    for (qsizetype i = commandField + 1; i < fields.size(); ++i)
        key += QLatin1Char(' ') + fields.at(i);
    return key;
}

PxApplication::PxApplication(QString line)
{
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    RES_ICON_Reader reader;

    // The PID column as a decimal number, 0 when it is none. A line too short
    // to have a command, or a pid below 1, names no process we could switch
    // to or signal: it is a plain task, which forseKill() refuses.
    bool ok = false;
    if (fields.size() > pidField)
        pid = fields.at(pidField).toInt(&ok, 10);
    if (!ok)
        pid = 0;
    QStringList path;
    if (fields.size() > commandField) {
        const QString& command = fields.at(commandField);
        path = command.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // A command of slashes only has no base name; show it as it stands.
        name = path.isEmpty() ? command : path.constLast();
    }
    if (fields.size() <= commandField || pid <= 0) {
        icon = reader.getIcon(unknownIcon, true);
        type = TypeNoChannel;
        return;
    }

    if (isSystemProcess(name)) {
        type = TypeSystemNoIcon;
        icon = reader.getIcon(unknownIcon, true);
        return;
    }

    const QByteArray candidate = QByteArray("EZX/Application/") + QByteArray::number(pid);
    if (!QCopChannel::isRegistered(candidate)) {
        type = TypeNoChannel;
        icon = reader.getIcon(unknownIcon, true);
        return;
    }
    channel = candidate;

    // value() rather than operator[]: a lookup must not detach the shared map.
    const QString key = commandKey(path, fields);
    PxApplicationList* list = PxApplicationList::getInstance();
    type = list->getTypeMap().value(key, 0);
    const QString catalogueName = list->getNameMap().value(key);
    if (!catalogueName.isEmpty())
        name = catalogueName;

    const QString iconEntry = list->getIconMap().value(key);
    if (type > TypePhoneInstalled && !iconEntry.isEmpty()) {
        icon = reader.getIcon(iconEntry.toLocal8Bit().constData(), true);
    } else {
        // Regular files only: opening a FIFO named by a package waits for a
        // writer forever, and a device may never end.
        const QString file = EzxPath::resolve(iconEntry);
        if (iconEntry.isEmpty() || !QFileInfo(file).isFile() || !icon.load(file))
            icon = reader.getIcon(cardIcon, true);
    }
}

PxApplication::~PxApplication() = default;

void PxApplication::send(const char* message)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << qint32(0);
    QCopChannel::send(channel, message, data);
}

void PxApplication::raise()
{
    if (!hasWidget())
        return;
    // Never waits on stdout, and a closed one costs only the line.
    LineWriter::out(channel);
    send(type == TypeIconClick ? "clickAppIcon()" : "raise()");
}

void PxApplication::hide()
{
    if (hasWidget())
        send("hide()");
}

void PxApplication::kill()
{
    if (hasWidget())
        send("quichQuit()");
}

void PxApplication::forseKill()
{
    // "kill -9 0" would hit our own process group and "kill -9 -1" everyone.
    if (pid <= 0)
        return;
    char command[256];
    std::snprintf(command, sizeof command, "kill -9 %d", pid);
    const int status = std::system(command);
    Q_UNUSED(status);
}
