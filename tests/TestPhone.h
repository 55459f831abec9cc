#ifndef TESTPHONE_H
#define TESTPHONE_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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
    // "ps" is the machine's again.
    void useRealPs();

    // A fixture from tests/data.
    static QByteArray fixture(const QString& name);

private:
    QTemporaryDir dir;
    QTemporaryDir bin;
    QByteArray savedRoot;
    QByteArray savedPath;
    bool hadRoot = false;
};

#endif
