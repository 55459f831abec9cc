/*
 * Feeds log text to KeyChordDetector and compares the chords it counts with the number each row
 * expects. A chord is a keypad line with code 801c followed by one with code 800b; a different
 * code between them breaks it, while lines without the marker "add keypad event" leave it pending.
 * Rows are put together from small line builders, and one test body feeds them all. feed() returns
 * the chords found so far in its bytes and finish() those of a line left open, so a total needs
 * both, finish() last.
 */
#include "KeyChordDetector.h"

#include <QRandomGenerator>
#include <QTest>

// The chord rules on kernel-log byte streams. Each stream is also fed one
// byte at a time and in random chunks: how reads cut the log must not matter.
class tst_KeyChordDetector : public QObject
{
    Q_OBJECT

private slots:
    void chords_data();
    void chords();
};

namespace {

// `code` comes without its 0x and may be longer than four characters.
QByteArray key(const QByteArray& code)
{
    return "<4>keypad: add keypad event 0x" + code + " (state 1)\n";
}

QByteArray other(const QByteArray& text = "usb 1-1: new full speed device")
{
    return "<6>" + text + "\n";
}

// A line of exactly `length` bytes before its newline, `text` at `at`.
QByteArray longLine(int length, int at, const QByteArray& text)
{
    // `text` must fit between `at` and `length`, or replace() would make the line longer than
    // asked.
    QByteArray line(length, '.');
    line.replace(at, text.size(), text);
    return line + '\n';
}

// `chunk` must be at least 1, or the loop would not advance. The last chunk is cut to what
// remains.
int feedInChunks(const QByteArray& stream, int chunk)
{
    KeyChordDetector detector;
    int chords = 0;
    for (int at = 0; at < stream.size(); at += chunk)
        chords += detector.feed(stream.constData() + at, std::min<qsizetype>(chunk, stream.size() - at));
    return chords + detector.finish();
}

} // namespace

void tst_KeyChordDetector::chords_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("expected");

    const QByteArray a = key("801c"), b = key("800b");
    QTest::newRow("chord") << a + b << 1;
    QTest::newRow("reversed") << b + a << 0;
    QTest::newRow("801c 801c 800b") << a + a + b << 1;
    QTest::newRow("801c 800b 800b") << a + b + b << 1;
    QTest::newRow("two chords") << a + b + a + b << 2;
    QTest::newRow("other code between") << a + key("8021") + b << 0;
    QTest::newRow("other lines between") << a + other() + other("") + other("0x800b") + b << 1;
    // The code is taken from the first 0x in the line, even ahead of the marker: these lines count
    // as 801c and 800b, not 1234 and 5678.
    QTest::newRow("first 0x before the marker")
        << "<4>0x801c add keypad event 0x1234\n" + QByteArray("<4>at 0x800b: add keypad event 0x5678\n") << 1;
    QTest::newRow("longer code, four chars count") << key("801cff") + key("800bff") << 1;
    QTest::newRow("capitals") << key("801C") + b << 0;
    QTest::newRow("capital 800B") << a + key("800B") << 0;
    QTest::newRow("marker capitalised") << a + "<4>Add keypad event 0x800b\n" << 0;
    QTest::newRow("keypad line without 0x keeps code") << a + "<4>add keypad event\n" + b << 1;
    QTest::newRow("short code") << "<4>add keypad event 0x801\n" + b << 0;
    QTest::newRow("newline inside code")
        << a + "<4>add keypad event 0x800\n" + QByteArray("b\n") << 0;
    QTest::newRow("last line without newline")
        << "<4>add keypad event 0x801c\n" + QByteArray("<4>add keypad event 0x800b") << 1;
    QTest::newRow("first line after start") << b << 0;
    // The explicit length, 4 + 1 + 23 + 1 = 29, keeps the bytes after the zero, where a plain C
    // string would end.
    QTest::newRow("zero byte ends the line") << a + QByteArray("<4>x\0add keypad event 0x800b\n", 29) << 0;
    QTest::newRow("empty") << QByteArray() << 0;

    // A line over 255 bytes comes in 255-byte pieces, each read on its own.
    QTest::newRow("255 bytes, marker at the end")
        << a + longLine(255, 255 - 23, "add keypad event 0x800b") << 1;
    // The 23-byte text starts at 233, so its final "b" is byte 255, the first of the next piece,
    // and the code reads 800.
    QTest::newRow("256 bytes, code cut off")
        << a + longLine(256, 256 - 23, "add keypad event 0x800b") << 0;
    QTest::newRow("marker split across the cut")
        << a + longLine(300, 250, "add keypad event 0x800b") << 0;
    // The marker and its space take 17 bytes from 237, which leaves "0" at 254 and "x" at 255, on
    // either side of the cut.
    QTest::newRow("0x split across the cut")
        << a + longLine(300, 254 - 17, "add keypad event 0x800b") << 0;
    QTest::newRow("second piece is a keypad line")
        << a + longLine(300, 260, "add keypad event 0x800b") << 1;
    // Neither piece is a keypad line with a code, so the 801c before them still pairs with the
    // 800b after.
    QTest::newRow("0x and marker in different pieces")
        << a + longLine(300, 10, "0x1234").replace(270, 16, "add keypad event") + b << 1;
    QTest::newRow("newline after 255 bytes is a piece of its own")
        << a + longLine(255, 0, "") + b << 1;
}

void tst_KeyChordDetector::chords()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, expected);

    QCOMPARE(feedInChunks(stream, qMax<int>(1, stream.size())), expected);
    QCOMPARE(feedInChunks(stream, 1), expected);
    KeyChordDetector detector;
    int chords = 0;
    // Chunks of 1 to 599 bytes can end inside a 255-byte piece or span several. They differ from
    // run to run, so a failure here may not repeat.
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype chunk = std::min<qsizetype>(QRandomGenerator::global()->bounded(1, 600), stream.size() - at);
        chords += detector.feed(stream.constData() + at, chunk);
        at += chunk;
    }
    QCOMPARE(chords + detector.finish(), expected);
}

QTEST_APPLESS_MAIN(tst_KeyChordDetector)
#include "tst_KeyChordDetector.moc"
