#include "EzxPath.h"

#include <QTest>

class tst_EzxPath : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data();
    void resolve();
};

void tst_EzxPath::resolve_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("phonePath");
    QTest::addColumn<QString>("expected");

    QTest::newRow("real phone") << QString() << "/proc/kmsg" << "/proc/kmsg";
    QTest::newRow("simulated") << "/tmp/phone" << "/proc/kmsg" << "/tmp/phone/proc/kmsg";
    QTest::newRow("root with slash") << "/tmp/phone/" << "/usr/SYSqtapp" << "/tmp/phone/usr/SYSqtapp";
    QTest::newRow("dot-dot stays inside") << "/tmp/phone" << "/mmc/../../etc/passwd"
                                          << "/tmp/phone/etc/passwd";
    QTest::newRow("doubled slashes") << "/tmp/phone" << "//usr//x" << "/tmp/phone/usr/x";
    QTest::newRow("relative, from the phone's root") << "/tmp/phone" << "icons/a.png"
                                                     << "/tmp/phone/icons/a.png";
    QTest::newRow("relative dot-dot stays inside") << "/tmp/phone" << "../../etc/passwd"
                                                   << "/tmp/phone/etc/passwd";
    QTest::newRow("relative on the phone untouched") << QString() << "icons/a.png" << "icons/a.png";
    QTest::newRow("empty untouched") << "/tmp/phone" << "" << "";
}

void tst_EzxPath::resolve()
{
    QFETCH(QString, root);
    QFETCH(QString, phonePath);
    QFETCH(QString, expected);
    if (root.isNull())
        qunsetenv("EZX_ROOT");
    else
        qputenv("EZX_ROOT", root.toLocal8Bit());
    QCOMPARE(EzxPath::resolve(phonePath), expected);
    qunsetenv("EZX_ROOT");
}

QTEST_APPLESS_MAIN(tst_EzxPath)
#include "tst_EzxPath.moc"
