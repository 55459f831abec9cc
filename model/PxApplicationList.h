#ifndef PXAPPLICATIONLIST_H
#define PXAPPLICATIONLIST_H

#include "QCopChannel.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PxApplication;
class FileBatch;
class PsReader;
class ZConfig;

// Everything Velkor knows about installed applications and running processes.
//
// One instance, from getInstance() until clear(). refresh() rebuilds the
// catalogue (name, icon and type of every installed application, keyed by
// command line) from the phone's three registries and then one PxApplication
// per process line of "ps -A -f", in one blocking call on the GUI thread;
// startRefresh() does the same with the records made from the event loop as
// ps prints, and the lists are whole once it tells so.
// The phone's files it reads are read in one FileBatch, off the GUI thread:
// one that does not answer in time counts as missing for that refresh.
// The instance owns the records; the lists handed out point to them and are
// valid until the next refresh() or clear(). Map getters return copies.
class PxApplicationList
{
public:
    static PxApplicationList* getInstance();
    static void clear();

    void refresh();
    // The same, telling the caller as it goes, so that it can do its own
    // part while ps runs: ready() once the last scan's records are gone and
    // before any new one is made, then made() for each new record, in
    // process-table order, right after it joined its list, and done() once
    // the lists are whole.
    struct Progress
    {
        std::function<void()> ready;
        std::function<void(PxApplication*)> made;
        std::function<void()> done;
    };
    void refresh(const Progress& progress);
    // The same, returning once ps runs and the catalogue is read (after
    // ready()); the rest comes from the event loop. Until done() the lists
    // hold only the records made so far. One started while a scan is under
    // way waits for that one to end first.
    void startRefresh(const Progress& progress);
    bool isRefreshing() const;

    // Deletes the records of the last scan and gives the memory they held
    // back to the system; both lists stay empty until the next refresh().
    // Not while a scan is under way.
    void releaseRecords();

    QList<PxApplication*> getWidgetList() const { return widgetList; }
    QList<PxApplication*> getTaskList() const { return taskList; }
    QMap<QString, QString> getNameMap() const { return nameMap; }
    QMap<QString, QString> getIconMap() const { return iconMap; }
    QMap<QString, int> getTypeMap() const { return typeMap; }

    // The image in the icon file a registry names (a phone path), as the
    // lists show it, or a null pixmap when it cannot be shown (IconFile's
    // rules). Each file is read at most once per refresh, however many
    // records show it; those shown last time are read ahead as it begins.
    QPixmap iconFile(const QString& phonePath);

    // A mark on the processes' start-time clock taken as the last scan began
    // (-1 before any): a process that started before it and still runs is
    // the one the scan listed at its pid.
    qint64 getScanStart() const { return scanStart; }

    // The phone's registries and application folders.
    static constexpr const char* CARD_REGISTRY = "/mmc/mmca1/.system/java/CardRegistry";
    static constexpr const char* PHONE_REGISTRY = "/ezx_user/download/appwrite/am/InstalledDB";
    static constexpr const char* SYSTEM_REGISTRY = "/usr/SYSqtapp/am/SysRegistry";
    static constexpr const char* CARD_APP_DIR = "/mmc/mmca1/.system/QTDownLoad";
    static constexpr const char* PHONE_APP_DIR = "/ezxlocal/.system/QTDownLoad";
    static constexpr const char* SYSTEM_APP_DIR = "/usr/SYSqtapp";
    static constexpr const char* JAVA_LAUNCHER = "/usr/SYSjava/kvm -launch";

    virtual ~PxApplicationList();

private:
    PxApplicationList();
    PxApplicationList(const PxApplicationList&) = delete;
    PxApplicationList& operator=(const PxApplicationList&) = delete;

    void deleteRecords();
    void readDownloadRegistry(const ZConfig& config, const char* appDir, int type);
    void readSystemRegistry(const ZConfig& config);
    bool startPs();
    void takeLine(QByteArrayView bytes);
    void endScan();

    QList<PxApplication*> widgetList;
    QList<PxApplication*> taskList;
    QMap<QString, QString> nameMap;
    QMap<QString, QString> iconMap;
    QMap<QString, int> typeMap;

    qint64 scanStart = -1;

    // The scan under way, or the last one.
    std::unique_ptr<PsReader> reader;
    std::unique_ptr<FileBatch> files;
    std::unique_ptr<QCopChannel::CheckHold> busCheck;
    Progress progress;
    bool scanning = false;
    bool header = true;
    bool endingReader = false;

    static PxApplicationList* px_application_list;
};

#endif
