// Renders Velkor's window, its dialogs and its options menu offscreen into PNG
// files, on a small sample phone (registries, icons, a fake ps and registered
// application channels), so that the look can be checked without a display.
//
//   velkor_screenshots <folder>
//
// Run it on a session bus of its own (dbus-run-session): it registers channels.
// The texts are in the language of the locale (LANG, LC_ALL), as in Velkor.

#include "PhoneIcon.h"
#include "PxProcessMgr.h"
#include "QCopChannel.h"
#include "HeldChannels.h"
#include "TestPhone.h"
#include "ZApplication.h"
#include "ZDialog.h"
#include "ZListBox.h"
#include "ZNavTabWidget.h"
#include "ZOptionsMenu.h"
#include "ZSoftKey.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The buffer writes straight into png, so the array holds the whole encoded file once save()
// returns, ready for writeFile() without a file on disk in between.
QByteArray iconPng(const QColor& color, const QString& letter)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    PhoneIcon::draw(color, letter).save(&buffer, "PNG");
    return png;
}

// The entries here and the process list below have to agree: Directory viewer and Exec viewer
// stand for the command /mmc/mmca1/.system/QTDownLoad/viewer/viewer of pid 303, and JavaId 1001
// for "kvm -launch 1001" of pid 304. Change one side and the other must follow, or the process no
// longer matches its entry.
void makeSamplePhone(TestPhone& phone, const HeldChannels& apps)
{
    phone.writeFile(QStringLiteral("/mmc/mmca1/.system/java/CardRegistry"),
                    "[viewer]\nMpkgFile = viewer.mpkg\nDirectory = viewer\nExec = viewer\n"
                    "Icon = viewer.png\nName = Photo Viewer\n\n"
                    "[snake]\nJavaId = 1001\nDirectory = /mmc/mmca1/.system/java/1001\n"
                    "Icon = icon.png\nName = Snake\n");
    phone.writeFile(QStringLiteral("/ezx_user/download/appwrite/am/InstalledDB"),
                    "[notes]\nMpkgFile = notes.mpkg\nDirectory = notes\nExec = notes\n"
                    "Icon = notes.png\nName = Notes\n");
    // Settings has an empty BigIcon and gets no icon file below, so the sample also holds an entry
    // without a picture of its own.
    phone.writeFile(QStringLiteral("/usr/SYSqtapp/am/SysRegistry"),
                    "[calendar]\nDirectory = calendar\nExec = calendar\nBigIcon = calendar.gif\n"
                    "Name = Calendar\nAppID = {5d0b1d7e-0000-4000-8000-000000000001}\n\n"
                    "[messages]\nDirectory = messaging\nExec = messaging\nBigIcon = messages.gif\n"
                    "Name = Messages\nAppID = {220072c6-9008-468e-9968-11f3c50fa95e}\n\n"
                    "[settings]\nDirectory = setup\nExec = setup\nBigIcon =\nName = Settings\n"
                    "AppID = {5d0b1d7e-0000-4000-8000-000000000002}\n");
    phone.writeFile(QStringLiteral("/mmc/mmca1/.system/QTDownLoad/viewer/viewer.png"),
                    iconPng(QColor(0x2e, 0x8b, 0x57), QStringLiteral("P")));
    phone.writeFile(QStringLiteral("/mmc/mmca1/.system/java/1001/icon.png"),
                    iconPng(QColor(0xc0, 0x5a, 0x1e), QStringLiteral("S")));
    phone.writeFile(QStringLiteral("/ezxlocal/.system/QTDownLoad/notes/notes.png"),
                    iconPng(QColor(0xb8, 0x86, 0x0b), QStringLiteral("N")));
    // The bytes are PNG despite the .gif name, so whatever loads these two files has to go by
    // their content and not by the suffix.
    phone.writeFile(QStringLiteral("/usr/SYSqtapp/icons/calendar.gif"),
                    iconPng(QColor(0x2c, 0x6d, 0xb0), QStringLiteral("31")));
    phone.writeFile(QStringLiteral("/usr/SYSqtapp/icons/messages.gif"),
                    iconPng(QColor(0x7b, 0x3f, 0xa0), QStringLiteral("M")));
    // Pids 301 to 306 are the ones main() holds before it calls this, so the two lists must change
    // together. main() also picks rows by number, so adding, removing or reordering lines here can
    // change which entry a picture shows.
    phone.setPsOutput(apps.rewrite(
        "UID          PID    PPID  C STIME TTY          TIME CMD\n"
        "root           1       0  0 05:00 ?        00:00:01 /sbin/init\n"
        "root         101       1  0 05:00 ?        00:00:03 /usr/SYSqtapp/windowsserver\n"
        "root         102       1  0 05:00 ?        00:00:02 /usr/SYSqtapp/phone/phone\n"
        "ezx          140       1  0 05:00 ?        00:00:00 /usr/bin/dbus-daemon --session\n"
        "ezx          301     101  0 05:01 ?        00:00:00 /usr/SYSqtapp/calendar/calendar\n"
        "ezx          302     101  0 05:01 ?        00:00:00 /usr/SYSqtapp/messaging/messaging\n"
        "ezx          303     101  0 05:01 ?        00:00:00 /mmc/mmca1/.system/QTDownLoad/viewer/viewer\n"
        "ezx          304     101  0 05:02 ?        00:00:00 /usr/SYSjava/kvm -launch 1001\n"
        "ezx          305     101  0 05:02 ?        00:00:00 /ezxlocal/.system/QTDownLoad/notes/notes\n"
        "ezx          306     101  0 05:02 ?        00:00:00 /usr/SYSqtapp/setup/setup\n"
        "ezx          320     101  0 05:03 ?        00:00:00 /usr/SYSqtapp/velkor\n"
        "ezx          410     140  0 05:04 ?        00:00:00 /bin/sh /usr/local/bin/sync-mail\n"));
}

// Events are handled while it polls, so windows can show and paint meanwhile. False means that the
// condition still did not hold after 5 seconds.
bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 5000);
}

// The phone window with a popup or dialog drawn over it where it stands.
QImage compose(QWidget* window, QWidget* overlay)
{
    QImage image = window->grab().toImage();
    // A dialog or menu is a window of its own, which grab() on the main window leaves out; it is
    // grabbed separately. The painter ends with this block, before the image is returned.
    if (overlay) {
        QPainter p(&image);
        // The difference of the two global corners is the overlay's place inside the window: an
        // overlay at (30, 80) over a window at (10, 20) is drawn at (20, 60). What reaches beyond
        // the window is cut off.
        p.drawPixmap(overlay->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                     overlay->grab());
    }
    return image;
}

// Saves the next dialog that opens, drawn over the window, then cancels it.
class DialogShooter : public QObject
{
public:
    DialogShooter(QWidget* window, const QString& file)
        : window(window)
        , file(file)
    {
        // On the application object the filter sees the events of every widget, so the dialog need
        // not exist yet. Destroying the shooter removes the filter.
        qApp->installEventFilter(this);
    }

    // Set when the dialog shows, before its picture is written, so it does not prove that the file
    // exists. It also keeps a second dialog from being shot.
    bool done = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<ZDialog*>(watched);
        if (dialog && event->type() == QEvent::Show && !done) {
            done = true;
            // The show event arrives before the dialog is ready to be drawn, so the work waits for
            // the next turn of the event loop. It uses the shooter and must therefore run before
            // the shooter goes; reject() then ends the dialog.
            QTimer::singleShot(0, dialog, [this, dialog] {
                compose(window, dialog).save(file);
                dialog->reject();
            });
        }
        return false;
    }

private:
    QWidget* window;
    QString file;
};

} // namespace

// Returns 2 for wrong arguments, and 1 if the folder cannot be made, the window never becomes
// active or a picture fails. Failed pictures are only counted, so the remaining ones are still
// made.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first. A platform already chosen in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform's application object installs the translations, as in Velkor.
    ZApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        fprintf(stderr, "usage: velkor_screenshots <folder>\n");
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.path())) {
        fprintf(stderr, "velkor_screenshots: cannot make %s\n", qPrintable(out.path()));
        return 1;
    }

    // The phone and its processes are set up before the window is created, and being declared
    // earlier they also outlive it.
    TestPhone phone;
    HeldChannels apps;
    for (int pid : {301, 302, 303, 304, 305, 306})
        apps.hold(pid);
    makeSamplePhone(phone, apps);

    int failures = 0;
    const auto save = [&](const QImage& image, const char* name) {
        const QString file = out.filePath(QString::fromLatin1(name));
        if (image.isNull() || !image.save(file)) {
            fprintf(stderr, "velkor_screenshots: could not write %s\n", qPrintable(file));
            ++failures;
        }
    };
    // Opens a dialog through open() and expects the shooter to save and cancel it. open() has to
    // return only after the dialog has closed, because the shooter lives no longer than this call.
    const auto shootDialog = [&](QWidget* window, const char* name, const std::function<void()>& open) {
        const QString file = out.filePath(QString::fromLatin1(name));
        // A picture left by an earlier run would pass the check for the file below even if this
        // run saved nothing.
        QFile::remove(file);
        DialogShooter shooter(window, file);
        open();
        if (!shooter.done || !QFile::exists(file)) {
            fprintf(stderr, "velkor_screenshots: no dialog for %s\n", name);
            ++failures;
        }
    };

    PxProcessMgr window;
    window.show();
    if (!waitFor([&] { return window.isActiveWindow(); })) {
        fprintf(stderr, "velkor_screenshots: the window never became active\n");
        return 1;
    }
    auto* tabs = window.findChild<ZNavTabWidget*>();
    auto* page0 = qobject_cast<ZListBox*>(tabs->widget(0));
    auto* page1 = qobject_cast<ZListBox*>(tabs->widget(1));

    // A page turn writes the info area's caption; the window shows none before.
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    page0->setCurrentItem(1);
    save(compose(&window, nullptr), "window-applications.png");
    // The slot is called directly with the row highlighted above, so the dialog belongs to the
    // entry that the window picture shows as selected.
    shootDialog(&window, "dialog-applications.png", [&] { window.widgetListSelected(1); });

    tabs->setCurrentIndex(1);
    page1->setCurrentItem(4);
    save(compose(&window, nullptr), "window-tasks.png");
    shootDialog(&window, "dialog-tasks.png", [&] { window.taskListSelected(4); });

    tabs->setCurrentIndex(0);
    ZOptionsMenu* menu = window.getSoftKey()->getOptMenu(ZSoftKey::LEFT);
    window.getSoftKey()->click(ZSoftKey::LEFT);
    if (waitFor([&] { return menu->isVisible(); }))
        save(compose(&window, menu), "options-menu.png");
    else
        ++failures;
    // The menu must be gone before the next picture, which is of the About box over the plain
    // window.
    menu->hide();

    shootDialog(&window, "about.png", [&] { window.about(); });
    return failures == 0 ? 0 : 1;
}
