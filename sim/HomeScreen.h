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
// Lists the applications that the phone's three registries name, and starts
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
