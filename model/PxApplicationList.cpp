#include "PxApplicationList.h"

#include "EzxPath.h"
#include "FileBatch.h"
#include "IconFile.h"
#include "ProcessIdentity.h"
#include "PxApplication.h"
#include "QCopChannel.h"
#include "ZApplication.h"
#include "ZConfig.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <memory>
#include <malloc.h>
#include <unistd.h>

extern char** environ;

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

// ps as the child Qt makes for it runs it: with the arguments made here, so
// that the child, which shares the parent's memory until it runs ps, makes
// nothing. A ps that cannot run ends that child with status 127 and no
// output, as a ps that printed nothing would.
struct PsExec
{
    explicit PsExec(const QString& program)
        : path(QFile::encodeName(program)), argv{path.data(), all.data(), full.data(), nullptr}
    {
    }
    [[noreturn]] void operator()()
    {
        ::execve(path.constData(), argv, environ);
        ::_exit(127);
    }

    QByteArray path;
    QByteArray all = "-A";
    QByteArray full = "-f";
    char* argv[4];
};

// A registry being read in the refresh's batch.
struct RegistryRead
{
    QString path;
    std::shared_ptr<std::shared_ptr<const ZConfig>> config;
};

RegistryRead startRegistry(FileBatch& batch, const char* registry)
{
    RegistryRead read{EzxPath::resolve(QString::fromLatin1(registry)),
                      std::make_shared<std::shared_ptr<const ZConfig>>()};
    batch.start(read.path, [path = read.path, config = read.config] {
        *config = std::make_shared<const ZConfig>(path, false);
    });
    return read;
}

// Its groups; none when it did not answer in time.
std::shared_ptr<const ZConfig> finish(FileBatch& batch, const RegistryRead& read)
{
    if (batch.run(read.path, {}) && *read.config)
        return *read.config;
    return std::make_shared<const ZConfig>(QString(), false);
}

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
    // Every file of the phone that this refresh reads, registries and icons,
    // is read in this batch: a file system that stops answering holds the
    // batch's thread, not this one.
    FileBatch files(&EzxPath::open);
    const RegistryRead card = startRegistry(files, CARD_REGISTRY);
    const RegistryRead phone = startRegistry(files, PHONE_REGISTRY);
    const RegistryRead system = startRegistry(files, SYSTEM_REGISTRY);
    // Most icons shown last time are shown again: read behind the
    // registries, they are ready once the records want them.
    IconFile::readAhead();

    if (progress.ready)
        progress.ready();
    // The catalogue comes before the records: every record looks itself up in it.
    readDownloadRegistry(*finish(files, card), CARD_APP_DIR, PxApplication::TypeCardInstalled);
    readDownloadRegistry(*finish(files, phone), PHONE_APP_DIR, PxApplication::TypePhoneInstalled);
    readSystemRegistry(*finish(files, system));
    if (scanStart >= 0)
        scanProcesses(ps, progress);
}

QPixmap PxApplicationList::iconFile(const QString& phonePath)
{
    return phonePath.isEmpty() ? QPixmap() : IconFile::load(EzxPath::resolve(phonePath), &EzxPath::open);
}

void PxApplicationList::readDownloadRegistry(const ZConfig& config, const char* appDir, int type)
{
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

void PxApplicationList::readSystemRegistry(const ZConfig& config)
{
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
    scanStart = -1;
    // Found on PATH as Qt finds a program; without one there is nothing to start.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ps"));
    if (program.isEmpty())
        return;
    ps.setProcessChannelMode(QProcess::SeparateChannels);
    ps.setStandardInputFile(QProcess::nullDevice());
    ps.setStandardErrorFile(QProcess::nullDevice());
    // Where exec fails in the child it starts with vfork, Qt 6.4 leaves one
    // end of its start-up pipe open in this process for good: each show
    // that found ps unable to run cost a descriptor. The child runs ps
    // itself instead and never comes back to Qt's failure path.
    const auto exec = std::make_shared<PsExec>(program);
    ps.setChildProcessModifier([exec] { (*exec)(); });
    ps.start(program, {QString::fromLatin1(exec->all), QString::fromLatin1(exec->full)});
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
        // The local 8-bit encoding, which Qt 6 takes as UTF-8 everywhere.
        auto* record = new PxApplication(QString::fromUtf8(bytes));
        // A process that has ended but is not reaped yet is no longer there,
        // and neither is this scan's own ps by the time the lists are seen
        // (its line: its pid, under its own name).
        if (record->isDefunct()
            || (record->getPid() == ps.processId() && record->getName() == QLatin1String("ps"))) {
            delete record;
            return;
        }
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
