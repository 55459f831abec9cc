// A reference, not part of Velkor: the task list anyone could write in an
// afternoon with plain Qt, for the benchmark of the chord's wait to hold
// Velkor against. On the chord's two keypad lines in the log it is given
// (argv[1], a FIFO) it shows its window and runs "ps -A -f" through
// QProcess; once ps has ended it fills a QListWidget with its lines, the
// newest processes (the end of the table) in view. A keypad line of code
// 8021 hides it. It says "listed <n>" once it has filled the list.

#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QSocketNotifier>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const int log = open(argv[1], O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (log < 0)
        return 1;
    QListWidget list;
    list.setWindowTitle(QStringLiteral("Plain task list"));
    list.resize(240, 320);
    QProcess ps;
    QObject::connect(&ps, &QProcess::finished, &list, [&] {
        const QList<QByteArray> lines = ps.readAllStandardOutput().split('\n');
        list.clear();
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines.at(i).isEmpty())
                list.addItem(QString::fromLocal8Bit(lines.at(i)));
        list.scrollToBottom();
        std::printf("listed %d\n", int(list.count()));
        std::fflush(stdout);
    });
    QSocketNotifier input(log, QSocketNotifier::Read);
    QByteArray pending;
    bool armed = false;
    QObject::connect(&input, &QSocketNotifier::activated, &list, [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(log, buffer, sizeof buffer)) > 0)
            pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.contains("event 0x801c")) {
                armed = true;
                continue;
            }
            if (line.contains("event 0x800b") && armed) {
                list.show();
                list.raise();
                list.activateWindow();
                if (ps.state() == QProcess::NotRunning)
                    ps.start(QStringLiteral("ps"), {QStringLiteral("-A"), QStringLiteral("-f")});
            } else if (line.contains("event 0x8021")) {
                list.hide();
            }
            armed = false;
        }
    });
    return app.exec();
}
