#include "PxApplicationList.h"

#include "EzxPath.h"
#include "IconFile.h"
#include "ProcessIdentity.h"
#include "PxApplication.h"
#include "QCopChannel.h"
#include "ZApplication.h"
#include "ZConfig.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <malloc.h>

namespace {

// A ps that never ends must not freeze the phone: after this long we use what
// it printed so far.
const int psTimeoutMs = 10000;
// Far beyond a real table (a few hundred lines of about 100 bytes each).
const qsizetype maxOutputBytes = 16 * 1024 * 1024;

const char* const iconClickIds[] = {
    "{220072c6-9008-468e-9968-11f3c50fa95e}",
    "{95ffa462-7e2f-49a9-9e6d-f8f63b2f3c40}",
};

} // namespace

PxApplicationList* PxApplicationList::px_application_list = nullptr;

PxApplicationList* PxApplicationList::getInstance()
{
    if (!px_application_list)
        px_application_list = new PxApplicationList;
    return px_application_list;
}

void PxApplicationList::clear()
{
    delete px_application_list;
    px_application_list = nullptr;
}

PxApplicationList::PxApplicationList() = default;

PxApplicationList::~PxApplicationList()
{
    deleteRecords();
}

void PxApplicationList::deleteRecords()
{
    while (!taskList.isEmpty())
        delete taskList.takeFirst();
    while (!widgetList.isEmpty())
        delete widgetList.takeFirst();
}

void PxApplicationList::releaseRecords()
{
    deleteRecords();
    // The allocator keeps what was freed for the next use; hundreds of
    // megabytes of it would stay with a hidden window.
    malloc_trim(0);
}

void PxApplicationList::refresh()
{
    refresh(Progress());
}

void PxApplicationList::refresh(const Progress& progress)
{
    // ps spends most of its time walking the process table before it prints
    // a line: it starts first, and what the scan needs besides is done
    // meanwhile (the last records released, the catalogue that every record
    // looks itself up in read); the records are made as its lines arrive.
    QProcess ps;
    startPs(ps);
    deleteRecords();
    nameMap.clear();
    iconMap.clear();
    typeMap.clear();
    iconFiles.clear();
    // Most icons shown last time are shown again: they are read while the
    // registries and ps are, in one hand-off to the reading thread.
    IconFile::prefetch(shownIconFiles);
    shownIconFiles.clear();

    if (progress.ready)
        progress.ready();
    readDownloadRegistry(CARD_REGISTRY, CARD_APP_DIR, PxApplication::TypeCardInstalled);
    readDownloadRegistry(PHONE_REGISTRY, PHONE_APP_DIR, PxApplication::TypePhoneInstalled);
    readSystemRegistry();
    if (scanStart >= 0)
        scanProcesses(ps, progress);
    // The records hold what they show: nothing more stays while hidden.
    iconFiles.clear();
}

QPixmap PxApplicationList::iconFile(const QString& phonePath)
{
    if (phonePath.isEmpty())
        return QPixmap();
    const auto known = iconFiles.constFind(phonePath);
    if (known != iconFiles.constEnd())
        return *known;
    // Refusals are remembered too: a file that failed is not tried again
    // for the next record.
    const QString path = EzxPath::resolve(phonePath);
    const QPixmap pixmap = IconFile::load(path);
    iconFiles.insert(phonePath, pixmap);
    if (!pixmap.isNull())
        shownIconFiles.append(path);
    return pixmap;
}

void PxApplicationList::readDownloadRegistry(const char* registry, const char* appDir, int type)
{
    const ZConfig config(EzxPath::resolve(QString::fromLatin1(registry)), false);
    const QString dir = QString::fromLatin1(appDir);
    config.forEachGroup([&](const auto& v) {
        QString key;
        QString icon;
        if (!v("MpkgFile").isEmpty()) {
            key = (dir + QLatin1Char('/') + v("Directory") + QLatin1Char('/') + v("Exec")
                   + QLatin1Char(' ') + v("Args")).trimmed();
            icon = dir + QLatin1Char('/') + v("Directory") + QLatin1Char('/') + v("Icon");
        } else {
            key = QString::fromLatin1(JAVA_LAUNCHER) + QLatin1Char(' ') + v("JavaId");
            icon = v("Directory") + QLatin1Char('/') + v("Icon");
        }
        iconMap[key] = icon;
        nameMap[key] = v("Name");
        typeMap[key] = type;
    });
}

void PxApplicationList::readSystemRegistry()
{
    const ZConfig config(EzxPath::resolve(QString::fromLatin1(SYSTEM_REGISTRY)), false);
    const QString dir = QString::fromLatin1(SYSTEM_APP_DIR);
    config.forEachGroup([&](const auto& v) {
        QString args = v("Args");
        if (args.startsWith(QLatin1Char(';')))
            args.remove(0, 1);
        const QString key = (dir + QLatin1Char('/') + v("Directory") + QLatin1Char('/') + v("Exec")
                             + QLatin1Char(' ') + args).trimmed();
        const QString bigIcon = v("BigIcon");
        iconMap[key] = bigIcon;
        nameMap[key] = v("Name");

        const QString id = v("AppID").toLower();
        bool iconClick = false;
        for (const char* listed : iconClickIds)
            iconClick = iconClick || id == QLatin1String(listed);
        if (iconClick)
            typeMap[key] = PxApplication::TypeIconClick;
        else
            typeMap[key] = bigIcon.isEmpty() ? PxApplication::TypeSystemNoIcon
                                             : PxApplication::TypeSystemWithIcon;
    });
}

void PxApplicationList::startPs(QProcess& ps)
{
    ps.setProcessChannelMode(QProcess::SeparateChannels);
    ps.setStandardInputFile(QProcess::nullDevice());
    ps.setStandardErrorFile(QProcess::nullDevice());
    scanStart = -1;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-A"), QStringLiteral("-f")});
    if (!ps.waitForStarted())
        return;
    // ps itself started after every process it can list that existed before
    // the scan; not yet waited for, it is still there to be read.
    scanStart = ProcessIdentity::startTime(ps.processId());
    // The bus's names are looked at once a pass: asked now (ps has no
    // channel), while ps walks the table, rather than by the first record.
    QCopChannel::isRegistered(ZApplication::applicationChannel(int(ps.processId())));
}

void PxApplicationList::scanProcesses(QProcess& ps, const Progress& progress)
{
    // A ps gone wrong may print without end: stop it past what any process
    // table holds and keep the whole lines read until then.
    qint64 read = 0;      // bytes of output so far
    QByteArray pending;   // the start of a line not yet ended
    bool header = true;
    const auto takeLine = [&](QByteArrayView bytes) {
        // Lines are decoded whole: no character is split across two reads.
        if (bytes.isEmpty())
            return;
        if (header) {
            header = false;
            return;
        }
        auto* record = new PxApplication(QString::fromLocal8Bit(bytes));
        (record->hasWidget() ? widgetList : taskList).append(record);
        if (progress.made)
            progress.made(record);
    };
    // Every line whose newline lies within the first maxOutputBytes.
    const auto takeOutput = [&](const QByteArray& chunk) {
        if (chunk.isEmpty() || read > maxOutputBytes)
            return;
        const qint64 chunkStart = read;
        read += chunk.size();
        qsizetype from = 0;
        for (;;) {
            const qsizetype end = chunk.indexOf('\n', from);
            if (end < 0 || chunkStart + end > maxOutputBytes)
                break;
            if (pending.isEmpty()) {
                takeLine(QByteArrayView(chunk).sliced(from, end - from));
            } else {
                pending += QByteArrayView(chunk).sliced(from, end - from);
                takeLine(pending);
                pending.clear();
            }
            from = end + 1;
        }
        if (read <= maxOutputBytes)
            pending += QByteArrayView(chunk).sliced(from);
        else
            pending.clear();
    };

    const QDeadlineTimer deadline(psTimeoutMs);
    while (ps.state() != QProcess::NotRunning && read <= maxOutputBytes && !deadline.hasExpired()) {
        // A ps that closed its output but runs on: wait for it to end instead.
        if (!ps.waitForReadyRead(int(deadline.remainingTime())) && ps.state() != QProcess::NotRunning)
            ps.waitForFinished(int(deadline.remainingTime()));
        takeOutput(ps.readAllStandardOutput());
    }
    if (ps.state() != QProcess::NotRunning) {
        ps.kill();
        ps.waitForFinished();
    }
    takeOutput(ps.readAllStandardOutput());
    // The last line may end without a newline; one cut at the limit is dropped.
    if (read <= maxOutputBytes)
        takeLine(pending);
}
