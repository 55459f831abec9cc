// Registry files are written by installers we do not control: any bytes must
// parse without a crash, and what comes out must keep the reader's contract.
#include "ZConfig.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file for every input: no disk traffic, and ZConfig still
// reads it through its real file path, /proc/self/fd/N.
int memoryFile = -1;
QString memoryPath;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    memoryFile = memfd_create("registry", 0);
    check(memoryFile >= 0);
    memoryPath = QStringLiteral("/proc/self/fd/%1").arg(memoryFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(ftruncate(memoryFile, 0) == 0);
    check(pwrite(memoryFile, data, size, 0) == static_cast<ssize_t>(size));

    const ZConfig config(memoryPath, false);
    QStringList groups;
    config.getGroupsKeyList(groups);

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Every group comes from its own "[...]" line, and each is listed once.
    check(groups.size() <= bytes.count('['));
    check(QSet<QString>(groups.cbegin(), groups.cend()).size() == groups.size());

    const QString fallback = QStringLiteral("\x01missing");
    for (const QString& group : groups) {
        check(!group.contains(QLatin1Char('\n')));
        for (const char* key : {"Name", "Exec", "Args", "Directory", "Icon", "BigIcon", "AppID"}) {
            const QString value = config.readEntry(group, QString::fromLatin1(key), fallback);
            check(!value.contains(QLatin1Char('\n')));
        }
        check(config.readEntry(group, QString(), fallback) == fallback);
    }
    if (groups.isEmpty())
        check(config.readEntry(QStringLiteral("A"), QStringLiteral("k"), fallback) == fallback);
    return 0;
}
