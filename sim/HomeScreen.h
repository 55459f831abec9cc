#ifndef HOMESCREEN_H
#define HOMESCREEN_H

#include <QList>
#include <QStringList>
#include <QWidget>

class QCopChannel;
class QListWidget;
class QListWidgetItem;
class QProcess;

// The simulated phone's main menu.
//
// Shows the applications that the phone's three registries name as a grid
// of icons (leaving out its own entry, the one naming its argv[0]), and starts
// one as the phone would (its registry command line, with the phone path as
// argv[0]) when it is picked. Owns the QCop channel "EZX/AM": on
// "ShowMainMenu()" it logs "ShowMainMenu" on stdout and comes to the front.
// The applications it started are ended with it.
class HomeScreen : public QWidget
{
    Q_OBJECT

public:
    // sampleApp: the program that plays every installed application.
    explicit HomeScreen(const QString& sampleApp, QWidget* parent = nullptr);
    ~HomeScreen() override;

    void reload();

    // What each entry starts: its name and command line (argv[0], as "ps"
    // shows it, then the arguments), in menu order.
    struct Launch {
        QString name;
        QStringList command;
    };
    QList<Launch> launches() const;

private slots:
    void amMessage(const QByteArray& msg, const QByteArray& data);
    void start(QListWidgetItem* item);

private:
    QString sampleApp;
    QListWidget* list = nullptr;
    QCopChannel* amChannel = nullptr;
    QList<QProcess*> started;
};

#endif
