#ifndef ZNAVTABWIDGET_H
#define ZNAVTABWIDGET_H

#include <QTabWidget>

// Tabbed pages for the content area. Pages count from 0 in the order added;
// currentChanged(QWidget*) fires on every page change (not for the first page
// added) with the page now on view, which also gets the keyboard focus. Left
// and Right turn the pages, wrapping round; with stopNextWhenKeyRepeat(true)
// a held key turns one page only. The skin class is accepted and ignored.
class ZNavTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit ZNavTabWidget(QWidget* parent = nullptr, const char* name = nullptr, int skinClass = 0);
    ~ZNavTabWidget() override;

    void stopNextWhenKeyRepeat(bool stop);
    int currentPageIndex() const;

signals:
    void currentChanged(QWidget* page);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void pageChanged(int index);

    bool stopOnRepeat = false;
    bool started = false;
};

#endif
