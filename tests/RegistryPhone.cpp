/*
 * Puts the three registry files into the temporary phone root, at the paths PxApplicationList
 * names. Both installRegistries() and fillRegistriesToLimit() go through writeRegistries(), which
 * replaces all three files at once.
 */
#include "RegistryPhone.h"

#include "PxApplicationList.h"
#include "ZConfig.h"

void RegistryPhone::writeRegistries(const QByteArray& card, const QByteArray& phone,
                                    const QByteArray& system) const
{
    writeFile(QString::fromLatin1(PxApplicationList::CARD_REGISTRY), card);
    writeFile(QString::fromLatin1(PxApplicationList::PHONE_REGISTRY), phone);
    writeFile(QString::fromLatin1(PxApplicationList::SYSTEM_REGISTRY), system);
}

void RegistryPhone::installRegistries() const
{
    writeRegistries(fixture(QStringLiteral("registries/CardRegistry")),
                    fixture(QStringLiteral("registries/InstalledDB")),
                    fixture(QStringLiteral("registries/SysRegistry")));
}

void RegistryPhone::fillRegistriesToLimit() const
{
    // The counter makes every group and value distinct: for "JavaId", i = 7 gives
    // "[7]\nJavaId=7\n", 13 bytes. The text ends before the first group that would take it past
    // MaxFileBytes, so it may fall a few bytes short but is never over.
    const auto full = [](const char* key) {
        QByteArray text;
        text.reserve(ZConfig::MaxFileBytes);
        for (int i = 0;; ++i) {
            const QByteArray group = '[' + QByteArray::number(i) + "]\n" + key + '=' + QByteArray::number(i) + '\n';
            if (text.size() + group.size() > ZConfig::MaxFileBytes)
                return text;
            text += group;
        }
    };
    // Downloads file an entry by JavaId alone, system applications by Exec.
    writeRegistries(full("JavaId"), full("JavaId"), full("Exec"));
}
