// One line of the process table, as hostile as it gets, must still give a
// record with every field defined, and never a channel or a pid that could
// make an action hit the wrong process.
#include "PxApplication.h"
#include "PxApplicationList.h"
#include "QCopChannel.h"
#include "ZApplication.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Channels registered by this process, so that the fuzzer also reaches the
// catalogue and icon paths of switchable applications (needs a session bus;
// without one every record is a plain task).
const int registeredPids[] = {1, 7, 300, 301, 302, 303, 305, 4096, 2147483647};

void installCatalogue(const QString& root)
{
    const struct { const char* fixture; const char* phonePath; } registries[] = {
        {"CardRegistry", PxApplicationList::CARD_REGISTRY},
        {"InstalledDB", PxApplicationList::PHONE_REGISTRY},
        {"SysRegistry", PxApplicationList::SYSTEM_REGISTRY},
    };
    for (const auto& r : registries) {
        const QString target = root + QLatin1String(r.phonePath);
        QDir().mkpath(target.left(target.lastIndexOf(QLatin1Char('/'))));
        QFile::copy(QStringLiteral(VELKOR_TEST_DATA "/registries/") + QLatin1String(r.fixture), target);
    }
    // The catalogue is read by refresh(); a ps that cannot start leaves the lists empty.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    PxApplicationList::getInstance()->refresh();
    qputenv("PATH", path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app);
    static QTemporaryDir root;
    qputenv("EZX_ROOT", root.path().toLocal8Bit());
    installCatalogue(root.path());
    for (int pid : registeredPids)
        new QCopChannel(ZApplication::applicationChannel(pid), app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The scan decodes the whole output and splits it at newlines, so a
    // record never sees a '\n'.
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = bytes.indexOf('\n');
    if (newline >= 0)
        bytes.truncate(newline);

    PxApplication record(QString::fromLocal8Bit(bytes));

    const int pid = record.getPid();
    const QByteArray& channel = record.getChannel();
    check(record.getType() >= PxApplication::TypeCardInstalled
          && record.getType() <= PxApplication::TypeNoChannel);
    check(record.hasWidget() == !channel.isEmpty());
    check(channel.isEmpty() || (pid > 0 && channel == ZApplication::applicationChannel(pid)));
    // No channel: a system process (4) or not registered (5); a channel: 0 to 4.
    const int type = record.getType();
    check(channel.isEmpty() ? type >= PxApplication::TypeSystemNoIcon
                            : type != PxApplication::TypeNoChannel);
    check(!record.getIcon().isNull());
    return 0;
}
