/*
 * Fills the phone's folders with made-up applications for benchmarks. installCatalogue() builds
 * three registry texts in memory, has writeIcon() create the icon files they name, and passes the
 * finished texts to writeRegistries(). Alongside, it collects the command line that belongs to
 * each entry.
 */
#include "BenchPhone.h"

#include "PxApplicationList.h"
#include "RES_ICON_Reader.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>

void BenchPhone::writeIcon(const QString& phonePath) const
{
    const QString file = path(phonePath);
    // QImage::save() creates no folders, so they must exist first. If mkpath() fails, the save
    // fails too, and qFatal() ends the program.
    QDir().mkpath(QFileInfo(file).path());
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    if (!image.save(file, "PNG"))
        qFatal("cannot write %s", qPrintable(file));
}

QStringList BenchPhone::installCatalogue(int apps)
{
    // Each round adds three commands, in the order card, phone, system: 2 apps give card0, dl0,
    // sys0, card1, Java id 3001, sys1.
    QStringList commands;
    QByteArray card;
    QByteArray phone;
    QByteArray system;
    const QString cardDir = QString::fromLatin1(PxApplicationList::CARD_APP_DIR);
    const QString phoneDir = QString::fromLatin1(PxApplicationList::PHONE_APP_DIR);
    const QString systemDir = QString::fromLatin1(PxApplicationList::SYSTEM_APP_DIR);
    const QString iconDir = QString::fromLatin1(RES_ICON_Reader::ICON_DIR);
    for (int i = 0; i < apps; ++i) {
        const QByteArray n = QByteArray::number(i);

        // The command below repeats this entry's Directory, Exec and Args, so change them
        // together.
        card += "[card" + n + "]\nMpkgFile = card" + n + ".mpkg\nDirectory = card" + n
            + "\nExec = card" + n + "\nArgs = -x\nIcon = card.png\nName = Card App " + n + "\n\n";
        writeIcon(cardDir + QStringLiteral("/card%1/card.png").arg(i));
        commands << cardDir + QStringLiteral("/card%1/card%1 -x").arg(i);

        // Downloads alternate between native programs and Java midlets.
        if (i % 2 == 0) {
            phone += "[dl" + n + "]\nMpkgFile = dl" + n + ".mpkg\nDirectory = dl" + n + "\nExec = dl"
                + n + "\nIcon = dl.png\nName = Download " + n + "\n\n";
            writeIcon(phoneDir + QStringLiteral("/dl%1/dl.png").arg(i));
            commands << phoneDir + QStringLiteral("/dl%1/dl%1").arg(i);
        } else {
            // A midlet has a full path as Directory and no Exec; its command is the launcher
            // followed by JavaId.
            phone += "[java" + n + "]\nJavaId = " + QByteArray::number(3000 + i)
                + "\nDirectory = /ezxlocal/java/" + n + "\nIcon = midlet.png\nName = Midlet " + n + "\n\n";
            writeIcon(QStringLiteral("/ezxlocal/java/%1/midlet.png").arg(i));
            commands << QString::fromLatin1(PxApplicationList::JAVA_LAUNCHER)
                    + QStringLiteral(" %1").arg(3000 + i);
        }

        // System applications alternate between a named icon and none.
        const QByteArray bigIcon = i % 2 == 0 ? "sys" + n + "_big.gif" : QByteArray();
        // The ";" before "-s" in Args does not appear in the command. For odd numbers BigIcon
        // stays in the entry with an empty value.
        system += "[sys" + n + "]\nDirectory = sys" + n + "\nExec = sys" + n + "\nArgs = ;-s\nBigIcon = "
            + bigIcon + "\nName = System " + n + "\nAppID = {" + n + "}\n\n";
        // These icons share one folder, so their names carry the number, unlike card.png, which
        // has a folder per application.
        if (!bigIcon.isEmpty())
            writeIcon(iconDir + QLatin1Char('/') + QString::fromLatin1(bigIcon));
        commands << systemDir + QStringLiteral("/sys%1/sys%1 -s").arg(i);
    }
    writeRegistries(card, phone, system);
    return commands;
}
