#ifndef ZMAINWIDGET_H
#define ZMAINWIDGET_H

#include <QPointer>
#include <QWidget>

class QLabel;
class ZAppInfoArea;
class ZSoftKey;

// A phone application's main window, the size of the phone screen (ZGlobal):
// title bar, info area, content widget and soft key bar, top to bottom.
//
// The window owns what is installed in it; installing a second info area or
// soft key bar deletes the first. getContentWidget(true) creates the content
// widget on first use (false only returns it, or null); its children are laid
// out by their own geometry. Showing the window also restores it from
// minimised, raises and activates it, as the phone brings a shown main widget
// to the front, and the window system is handed those requests at once,
// not when the event loop next runs: each show that makes it active delivers a
// QEvent::WindowActivate, even where the window system kept its focus on the
// hidden window. A close request (the window manager's, or close()) hides the
// window and leaves it alive; the next show brings it back.
class ZMainWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZMainWidget(QWidget* parent = nullptr, const char* name = nullptr,
                         Qt::WindowFlags flags = {});
    ~ZMainWidget() override;

    void setMainWidgetTitle(const QString& title);
    QString getMainWidgetTitle() const;
    void setAppInfoArea(ZAppInfoArea* area);
    ZAppInfoArea* getAppInfoArea() const;
    void setSoftKey(ZSoftKey* softKey);
    ZSoftKey* getSoftKey() const;
    QWidget* getContentWidget(bool create = true);

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void repaintOnceWhenShown();
    static void flushWindowSystem();

    QLabel* title;
    QPointer<ZAppInfoArea> infoArea;
    QPointer<ZSoftKey> softKey;
    QWidget* content = nullptr;
};

#endif
