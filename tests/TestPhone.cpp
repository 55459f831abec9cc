#include "TestPhone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

TestPhone::TestPhone()
{
    hadRoot = qEnvironmentVariableIsSet("EZX_ROOT");
    savedRoot = qgetenv("EZX_ROOT");
    savedPath = qgetenv("PATH");
    qputenv("EZX_ROOT", dir.path().toLocal8Bit());
}

TestPhone::~TestPhone()
{
    if (hadRoot)
        qputenv("EZX_ROOT", savedRoot);
    else
        qunsetenv("EZX_ROOT");
    qputenv("PATH", savedPath);
}

void TestPhone::writeFile(const QString& phonePath, const QByteArray& content) const
{
    const QString file = path(phonePath);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    QVERIFY2(out.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file));
    out.write(content);
}

void TestPhone::setPsOutput(const QByteArray& output)
{
    const QString outputFile = bin.filePath(QStringLiteral("ps-output"));
    QFile out(outputFile);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(output);
    out.close();

    QFile script(bin.filePath(QStringLiteral("ps")));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\nexec cat '" + outputFile.toLocal8Bit() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + savedPath);
}

void TestPhone::useRealPs()
{
    qputenv("PATH", savedPath);
}

QByteArray TestPhone::fixture(const QString& name)
{
    QFile in(QStringLiteral(VELKOR_TEST_DATA "/") + name);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return in.readAll();
}
