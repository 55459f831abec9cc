/*
 * Checks what ZConfig makes of a file's text: which groups it lists, in what order, and what each
 * key reads as. The tests write a file into a shared temporary directory, load it and compare;
 * others pass paths that are no file, or files around the size limit.
 */
#include "ZConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Entries = QList<QStringList>; // group, key, expected value

class tst_ZConfig : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void notAFile_data();
    void notAFile();
    void largeGroup();
    void sizeLimit_data();
    void sizeLimit();

private:
    // Created with the test object, so the data functions can already build paths from it; the
    // directory and its files are removed when the object is destroyed.
    QTemporaryDir dir;
};

void tst_ZConfig::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<Entries>("entries");

    // Spaces around the key are dropped but those of the value are kept: "Name = Viewer" reads as
    // " Viewer" under "Name".
    QTest::newRow("plain") << QByteArray("[A]\nName = Viewer\nExec=viewer\n")
                           << QStringList{"A"}
                           << Entries{{"A", "Name", " Viewer"}, {"A", "Exec", "viewer"}};
    QTest::newRow("file order") << QByteArray("[zeta]\nk=1\n[alpha]\nk=2\n")
                                << QStringList{"zeta", "alpha"}
                                << Entries{{"zeta", "k", "1"}, {"alpha", "k", "2"}};
    QTest::newRow("later key wins") << QByteArray("[A]\nk=1\nk=2\n") << QStringList{"A"}
                                    << Entries{{"A", "k", "2"}};
    // The second [A] adds to the first, and the group keeps the place of its first appearance.
    QTest::newRow("group named twice is one") << QByteArray("[A]\nx=1\n[B]\n[A]\ny=2\n")
                                              << QStringList{"A", "B"}
                                              << Entries{{"A", "x", "1"}, {"A", "y", "2"}};
    QTest::newRow("value is everything after first =")
        << QByteArray("[A]\nArgs = -a=b ; #c \n") << QStringList{"A"}
        << Entries{{"A", "Args", " -a=b ; #c "}};
    QTest::newRow("comments and junk lines") << QByteArray("# c\n[A]\n  # k=no\nnoequals\n=v\nk=yes\n")
                                             << QStringList{"A"}
                                             << Entries{{"A", "k", "yes"}, {"A", "#k", ""}};
    QTest::newRow("keys before any group ignored") << QByteArray("k=1\n[A]\n") << QStringList{"A"}
                                                   << Entries{{"A", "k", ""}};
    // Only the newline ends a line, so the carriage return stays in the value, yet the group is
    // still found as A.
    QTest::newRow("CRLF lines") << QByteArray("[A]\r\nk = v\r\n") << QStringList{"A"}
                                << Entries{{"A", "k", " v\r"}};
    QTest::newRow("no final newline") << QByteArray("[A]\nk=v") << QStringList{"A"}
                                      << Entries{{"A", "k", "v"}};
    QTest::newRow("UTF-8") << QByteArray("[A]\nName=Kalender \xc3\xa4\n") << QStringList{"A"}
                           << Entries{{"A", "Name", QString::fromUtf8("Kalender \xc3\xa4")}};
    static const char junk[] = "\x00\xff[\x01]\n\xfe=\x00\n[ok]\nk=v\n";
    // The length is given because the text holds zero bytes, and a plain C string would stop at
    // the first; the - 1 leaves out the terminator.
    QTest::newRow("binary junk") << QByteArray(junk, sizeof junk - 1)
                                 << QStringList{"ok"} << Entries{{"ok", "k", "v"}};
    QTest::newRow("empty file") << QByteArray() << QStringList{} << Entries{{"A", "k", ""}};
}

void tst_ZConfig::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, groups);
    QFETCH(Entries, entries);

    // Each row gets a file of its own, named after its tag.
    const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing flushes the buffered text, so that ZConfig finds the whole of it on disk.
    file.close();

    const ZConfig config(path, false);
    QStringList found;
    config.getGroupsKeyList(found);
    QCOMPARE(found, groups);
    for (const QStringList& e : entries)
        QCOMPARE(config.readEntry(e[0], e[1], QString()), e[2]);
    // The rows read with a null default, which compares equal to an empty string; a default with
    // text shows that it is really handed back.
    QCOMPARE(config.readEntry("no such group", "k", "dflt"), QString("dflt"));
}

void tst_ZConfig::notAFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << dir.filePath("missing");
    QTest::newRow("directory") << dir.path();
    QTest::newRow("empty path") << QString();
}

void tst_ZConfig::notAFile()
{
    QFETCH(QString, path);
    const ZConfig config(path, false);
    // The old content shows that the list is replaced, not added to.
    QStringList groups{"stale"};
    config.getGroupsKeyList(groups);
    QVERIFY(groups.isEmpty());
}

void tst_ZConfig::largeGroup()
{
    // The 10000 entries come to about 157 KB, below the size limit tested further down. The last
    // value is 9999 * 7 = 69993.
    QByteArray text = "[big]\n";
    for (int i = 0; i < 10000; ++i)
        text += "key" + QByteArray::number(i) + " = " + QByteArray::number(i * 7) + '\n';
    const QString path = dir.filePath("large");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    const ZConfig config(path, false);
    QCOMPARE(config.readEntry("big", "key0").trimmed(), QString("0"));
    QCOMPARE(config.readEntry("big", "key9999").trimmed(), QString("69993"));
}

void tst_ZConfig::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    // Written out, not taken from ZConfig: the rows hold the limit to 256 KiB.
    const qint64 limit = 256 * 1024;
    QTest::newRow("at the limit") << limit << true;
    QTest::newRow("one byte over") << limit + 1 << false;
}

void tst_ZConfig::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);
    // One group, padded with a comment line to the size wanted.
    QByteArray text = "[A]\nk=v\n#";
    // The text so far has 9 bytes and the final newline adds one: for 262144 that leaves 262134
    // fill bytes.
    text += QByteArray(size - text.size() - 1, 'x') + '\n';
    const QString path = dir.filePath("sized");
    QFile file(path);
    // Both rows write to the same name, so the earlier content has to go.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    const ZConfig config(path, false);
    // One byte too many and nothing is read, not even k, which stands at the very start of the
    // file.
    QCOMPARE(config.readEntry("A", "k"), read ? QString("v") : QString());
}

QTEST_APPLESS_MAIN(tst_ZConfig)
#include "tst_ZConfig.moc"
