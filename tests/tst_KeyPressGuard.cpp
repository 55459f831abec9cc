#include "KeyPressGuard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>

// The guard's rules on scripted input, its clock set by the script: each
// token is a time in milliseconds and what happens then. "arm" arms the
// guard; "+K" presses key K, "-K" releases it, "*K" is an autorepeated
// press of K (S Select, D Down, E Escape); "T" is a tap's press and "t" its
// release. `taken` says for each event but "arm", in order, y (taken) or n.
class tst_KeyPressGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rules_data();
    void rules();
};

void tst_KeyPressGuard::initTestCase()
{
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
}

void tst_KeyPressGuard::rules_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("taken");

    QTest::newRow("before arm") << "0+S 50-S 100+S 150-S 200T 250t" << "yyyyyy";
    QTest::newRow("inside the interval") << "0arm 300+D 350-D" << "nn";
    QTest::newRow("after the interval") << "0arm 450+D 500-D" << "yy";
    QTest::newRow("autorepeat") << "0arm 500+D 900*D 930*D 960-D 1100+E 1500+E" << "ynnyny";
    // Held down as the window appeared: its repeats, as flagged repeats or
    // as fresh presses, its release, and a key pressed soon after it.
    QTest::newRow("held across the show, repeats flagged") << "0arm 30*S 60*S 2000-S 2300+D 2800+D"
                                                           << "nnnny";
    QTest::newRow("held across the show, repeats as presses")
        << "0arm 30-S 40+S 70-S 80+S 2000-S 2300+D 2800+D" << "nnnnnny";
    QTest::newRow("held, pressed again at once") << "0arm 2000-S 2100+S 2150-S" << "nnn";
    QTest::newRow("released then pressed") << "0arm 2000-S 2500+S 2550-S" << "nyy";
    // The Select that opened the window, pressed again.
    QTest::newRow("pressed again at once") << "0arm 50-S 100+S 150-S 700+S" << "nnny";
    // Down, Down, Select about 0.3 s apart: none of it, not the Select.
    QTest::newRow("burst whose head was refused")
        << "0arm 300+D 350-D 600+D 650-D 900+S 950-S 1500+S" << "nnnnnny";
    QTest::newRow("menu burst") << "0arm 150-S 300+D 600+D 900+S" << "nnnn";
    QTest::newRow("presses 0.6 s apart") << "0arm 600+D 700-D 1200+D 1300-D 1800+S" << "yyyyy";
    QTest::newRow("quick keys after a pause") << "0arm 600+D 650-D 700+D 750-D 800+S" << "yyyyy";
    QTest::newRow("re-armed on activation") << "0arm 600+D 700-D 1000arm 1150+S 1200-S 1700+S"
                                            << "yynny";
    QTest::newRow("tap inside the interval") << "0arm 100T 150t" << "nn";
    QTest::newRow("tap after the interval") << "0arm 500T 550t" << "yy";
    QTest::newRow("tap re-armed on activation") << "0arm 500T 550t 1000arm 1100T 1150t" << "yynn";
}

void tst_KeyPressGuard::rules()
{
    QFETCH(QString, script);
    QFETCH(QString, taken);

    qint64 now = 0;
    KeyPressGuard guard([&now] { return now; });
    QString got;
    const auto keyOf = [](QChar c) {
        return c == QLatin1Char('S') ? Qt::Key_Return : c == QLatin1Char('D') ? Qt::Key_Down : Qt::Key_Escape;
    };
    for (const QString& token : script.split(QLatin1Char(' '))) {
        qsizetype digits = 0;
        while (digits < token.size() && token.at(digits).isDigit())
            ++digits;
        now = token.left(digits).toLongLong();
        const QString what = token.mid(digits);
        if (what == QLatin1String("arm")) {
            guard.arm();
            continue;
        }
        const QChar op = what.at(0);
        if (op == QLatin1Char('T') || op == QLatin1Char('t')) {
            const bool press = op == QLatin1Char('T');
            QMouseEvent tap(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, QPointF(1, 1),
                            QPointF(1, 1), Qt::LeftButton, press ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier);
            got += guard.takes(&tap) ? QLatin1Char('y') : QLatin1Char('n');
            continue;
        }
        QKeyEvent key(op == QLatin1Char('-') ? QEvent::KeyRelease : QEvent::KeyPress, keyOf(what.at(1)),
                      Qt::NoModifier, QString(), op == QLatin1Char('*'));
        got += guard.takes(&key) ? QLatin1Char('y') : QLatin1Char('n');
    }
    QCOMPARE(got, taken);
}

QTEST_MAIN(tst_KeyPressGuard)
#include "tst_KeyPressGuard.moc"
