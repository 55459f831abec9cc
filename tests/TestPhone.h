#ifndef TESTPHONE_H
#define TESTPHONE_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QCopChannel;

// A throw-away phone for one test or benchmark: a temporary EZX_ROOT to write
// registries and icons into, and a fake "ps" first on PATH that prints what
// the caller says. The environment is put back when the object goes. A
// fixture that cannot be set up (a full disk) ends the program.
class TestPhone
{
public:
    TestPhone();
    ~TestPhone();

    TestPhone(const TestPhone&) = delete;
    TestPhone& operator=(const TestPhone&) = delete;

    QString root() const { return dir.path(); }
    QString path(const QString& phonePath) const { return dir.path() + phonePath; }
    void writeFile(const QString& phonePath, const QByteArray& content) const;

    // From now on "ps" prints exactly this.
    void setPsOutput(const QByteArray& output);
    // How many times the fake ps has run so far.
    int psRuns() const;
    // While held, a fake ps that starts waits (polling) before it prints:
    // its scan stays under way.
    void holdPs(bool held) const;
    // "ps" is the machine's again.
    void useRealPs();

    // A fixture from tests/data.
    static QByteArray fixture(const QString& name);

    // The application channel of process pid, held by this process from
    // now on, as the application itself would.
    static std::unique_ptr<QCopChannel> holdApplicationChannel(qint64 pid);

    // A record stands for its process only if the process started in an
    // earlier clock tick than the scan did: after starting a process, wait
    // for the tick to pass (a few ms) before a scan meant to list it.
    static void waitUntilScannable(qint64 pid);

    // In a pid namespace of our own: the next process started gets pid.
    static bool giveNextPid(qint64 pid);

private:
    QTemporaryDir dir;
    QTemporaryDir bin;
    QByteArray savedRoot;
    QByteArray savedPath;
    bool hadRoot = false;
};

#endif
