#include "PxApplicationList.h"

#include "EzxPath.h"
#include "FileBatch.h"
#include "IconFile.h"
#include "ProcessIdentity.h"
#include "PsReader.h"
#include "PxApplication.h"
#include "QCopChannel.h"
#include "ZApplication.h"
#include "ZConfig.h"

#include <QStringList>

#include <memory>
#include <malloc.h>

namespace {

const char* const iconClickIds[] = {
    "{220072c6-9008-468e-9968-11f3c50fa95e}",
    "{95ffa462-7e2f-49a9-9e6d-f8f63b2f3c40}",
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
    startRefresh(progress);
    if (isRefreshing())
        reader->waitForEnd();
}

void PxApplicationList::startRefresh(const Progress& progress)
{
    // One scan at a time: one under way ends first.
    if (isRefreshing())
        reader->waitForEnd();
    // ps spends most of its time walking the process table before it prints
    // a line: it starts first, and what the scan needs besides is done
    // meanwhile (the last records released, the catalogue that every record
    // looks itself up in read); the records are made as its lines arrive.
    const bool started = startPs();
    this->progress = progress;
    deleteRecords();
    nameMap.clear();
    iconMap.clear();
    typeMap.clear();
    // Every file of the phone that this refresh reads, registries and icons,
    // is read in this batch: a file system that stops answering holds the
    // batch's thread, not this one. It lasts until ps is over.
    files = std::make_unique<FileBatch>(&EzxPath::open);
    const RegistryRead card = startRegistry(*files, CARD_REGISTRY);
    const RegistryRead phone = startRegistry(*files, PHONE_REGISTRY);
    const RegistryRead system = startRegistry(*files, SYSTEM_REGISTRY);
    // Most icons shown last time are shown again: read behind the
    // registries, they are ready once the records want them.
    IconFile::readAhead();

    if (progress.ready)
        progress.ready();
    // The catalogue comes before the records: every record looks itself up in it.
    readDownloadRegistry(*finish(*files, card), CARD_APP_DIR, PxApplication::TypeCardInstalled);
    readDownloadRegistry(*finish(*files, phone), PHONE_APP_DIR, PxApplication::TypePhoneInstalled);
    readSystemRegistry(*finish(*files, system));
    if (!started)
        endScan();
    else
        scanning = true;
}

bool PxApplicationList::isRefreshing() const
{
    return scanning;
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

bool PxApplicationList::startPs()
{
    scanStart = -1;
    header = true;
    // A scan started as the last one's end is told is started from inside
    // that one's reader, which goes once it has returned.
    if (reader && endingReader)
        reader.release()->deleteLater();
    reader = std::make_unique<PsReader>([this](QByteArrayView line) { takeLine(line); },
                                        [this] {
                                            endingReader = true;
                                            endScan();
                                            endingReader = false;
                                        });
    if (!reader->start())
        return false;
    // ps itself started after every process it can list that existed before
    // the scan; not yet waited for, it is still there to be read.
    scanStart = ProcessIdentity::startTime(reader->processId());
    // The bus is checked once a scan, however many passes its records take:
    // asked now (ps has no channel), while ps walks the table, rather than
    // by the first record.
    busCheck = std::make_unique<QCopChannel::CheckHold>();
    QCopChannel::isRegistered(ZApplication::applicationChannel(int(reader->processId())));
    return true;
}

void PxApplicationList::takeLine(QByteArrayView bytes)
{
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
        || (record->getPid() == reader->processId() && record->getName() == QLatin1String("ps"))) {
        delete record;
        return;
    }
    (record->hasWidget() ? widgetList : taskList).append(record);
    if (progress.made)
        progress.made(record);
}

void PxApplicationList::endScan()
{
    scanning = false;
    files.reset();
    busCheck.reset();
    const std::function<void()> done = std::move(progress.done);
    progress = Progress();
    if (done)
        done();
}
