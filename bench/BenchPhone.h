#ifndef BENCHPHONE_H
#define BENCHPHONE_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A simulated phone for one benchmark: a temporary EZX_ROOT, optionally a
// catalogue of installed applications with icons, and optionally a fake "ps"
// first on PATH. The environment is put back when the object goes.
class BenchPhone
{
public:
    BenchPhone();
    ~BenchPhone();

    BenchPhone(const BenchPhone&) = delete;
    BenchPhone& operator=(const BenchPhone&) = delete;

    QString root() const { return dir.path(); }
    QString path(const QString& phonePath) const { return dir.path() + phonePath; }
    void writeFile(const QString& phonePath, const QByteArray& content) const;

    // Fills all three registries with apps entries each, split between native
    // and Java downloads and system applications with and without icons.
    // Returns the command line of every entry, as ps would print it.
    QStringList installCatalogue(int apps);

    // From now on "ps" prints exactly this, through a shell script.
    void setPsOutput(const QByteArray& output);
    void useRealPs();

private:
    void writeIcon(const QString& phonePath) const;

    QTemporaryDir dir;
    QTemporaryDir bin;
    QByteArray savedRoot;
    QByteArray savedPath;
    bool hadRoot = false;
};

#endif
