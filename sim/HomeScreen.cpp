#include "HomeScreen.h"

#include <EzxPath.h>
#include <QCopChannel.h>
#include <RES_ICON_Reader.h>
#include <ZConfig.h>

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// One installed application: how the phone starts it and how it is shown.
struct Installed {
    QString name;
    QString program; // absolute phone path, the process's argv[0]
    QStringList arguments;
    QString iconFile; // an image file on the phone, or
    QString systemIcon; // the name of a system icon
};

const int programRole = Qt::UserRole;
const int argumentsRole = Qt::UserRole + 1;

// The registries' own layout: native packages live under the download
// folder, Java applications run in the phone's Java launcher, built-in
// applications under the system folder with a leading ";" dropped from Args.
void readDownloads(const char* registry, const QString& appDir, QList<Installed>& out)
{
    const ZConfig config(EzxPath::resolve(QLatin1String(registry)), false);
    config.forEachGroup([&](const auto& v) {
        Installed app;
        app.name = v("Name");
        if (!v("MpkgFile").isEmpty()) {
            const QString dir = appDir + QLatin1Char('/') + v("Directory");
            app.program = dir + QLatin1Char('/') + v("Exec");
            app.arguments = v("Args").split(QLatin1Char(' '), Qt::SkipEmptyParts);
            app.iconFile = dir + QLatin1Char('/') + v("Icon");
        } else {
            app.program = QStringLiteral("/usr/SYSjava/kvm");
            app.arguments = {QStringLiteral("-launch"), v("JavaId")};
            app.iconFile = v("Directory") + QLatin1Char('/') + v("Icon");
        }
        out << app;
    });
}

void readSystem(QList<Installed>& out)
{
    const ZConfig config(EzxPath::resolve(QStringLiteral("/usr/SYSqtapp/am/SysRegistry")), false);
    config.forEachGroup([&](const auto& v) {
        Installed app;
        app.name = v("Name");
        app.program = QStringLiteral("/usr/SYSqtapp/") + v("Directory") + QLatin1Char('/') + v("Exec");
        QString args = v("Args");
        if (args.startsWith(QLatin1Char(';')))
            args.remove(0, 1);
        app.arguments = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        app.systemIcon = v("BigIcon");
        out << app;
    });
}

void say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

HomeScreen::HomeScreen(const QString& sampleApp, QWidget* parent)
    : QWidget(parent), sampleApp(sampleApp)
{
    // The window's title is the application's name as its registry gives
    // it, in every language (scripts find the window by it); the title bar
    // on the screen speaks the user's language.
    setWindowTitle(QStringLiteral("Main Menu"));
    resize(240, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(tr("Main Menu"), this);
    title->setFixedHeight(26);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("background: #1f3a56; color: #f4f7fa; font-weight: bold; font-size: 14px;"));
    layout->addWidget(title);

    // A grid of icons, three to a row, as a phone's main menu shows them.
    list = new QListWidget(this);
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setIconSize(QSize(48, 48));
    list->setGridSize(QSize(72, 88));
    list->setSpacing(0);
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral(
        "QListWidget { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eef3f8, stop:1 #cfdbe7);"
        "  font-size: 11px; color: #1b222b; }"
        "QListWidget::item:selected { background: rgba(46, 134, 222, 90); border-radius: 6px; color: #1b222b; }"));
    layout->addWidget(list);
    connect(list, &QListWidget::itemActivated, this, &HomeScreen::start);

    amChannel = new QCopChannel("EZX/AM", this);
    connect(amChannel, &QCopChannel::received, this, &HomeScreen::amMessage);
    reload();
}

HomeScreen::~HomeScreen()
{
    // Ask first, so that the applications run their own ending steps.
    for (QProcess* p : std::as_const(started))
        p->terminate();
    for (QProcess* p : std::as_const(started)) {
        if (!p->waitForFinished(2000))
            p->kill();
        p->waitForFinished(1000);
    }
}

void HomeScreen::reload()
{
    list->clear();
    QList<Installed> apps;
    readDownloads("/mmc/mmca1/.system/java/CardRegistry", QStringLiteral("/mmc/mmca1/.system/QTDownLoad"), apps);
    readDownloads("/ezx_user/download/appwrite/am/InstalledDB", QStringLiteral("/ezxlocal/.system/QTDownLoad"), apps);
    readSystem(apps);

    // The menu itself has an entry (so that a task manager names it), but does
    // not list itself.
    const QString self = QCoreApplication::arguments().value(0);
    RES_ICON_Reader icons;
    for (const Installed& app : std::as_const(apps)) {
        if (app.program == self && app.arguments.isEmpty())
            continue;
        QPixmap icon;
        if (!app.iconFile.isEmpty())
            icon.load(EzxPath::resolve(app.iconFile));
        if (icon.isNull())
            icon = icons.getIcon(app.systemIcon.isEmpty() ? "fm_memory_card_thb.gif"
                                                          : app.systemIcon.toLocal8Bit().constData(), true);
        auto* item = new QListWidgetItem(QIcon(icon), app.name.isEmpty() ? app.program : app.name, list);
        item->setData(programRole, app.program);
        item->setData(argumentsRole, app.arguments);
    }
    if (list->count() > 0)
        list->setCurrentRow(0);
}

QList<HomeScreen::Launch> HomeScreen::launches() const
{
    QList<Launch> out;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        out << Launch{item->text(), QStringList{item->data(programRole).toString()} + item->data(argumentsRole).toStringList()};
    }
    return out;
}

void HomeScreen::amMessage(const QByteArray& msg, const QByteArray&)
{
    if (msg != "ShowMainMenu()")
        return;
    say("ShowMainMenu");
    show();
    raise();
    activateWindow();
}

void HomeScreen::start(QListWidgetItem* item)
{
    const QString program = item->data(programRole).toString();
    const QStringList arguments = item->data(argumentsRole).toStringList();

    // bash's "exec -a" gives the process the phone path as argv[0], which is
    // what "ps" shows and what the registries' command lines begin with.
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELKOR_SAMPLE_TITLE"), item->text());
    process->setProcessEnvironment(env);
    process->setProgram(QStringLiteral("bash"));
    process->setArguments(QStringList{QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" \"$@\""), program, sampleApp}
                          + arguments);
    connect(process, &QProcess::finished, this, [this, process] {
        started.removeAll(process);
        process->deleteLater();
    });
    started << process;
    process->start();
    std::printf("started %s (%s)\n", qPrintable(item->text()), qPrintable(program));
    std::fflush(stdout);
}
