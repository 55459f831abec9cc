#ifndef ZAPPINFOAREA_H
#define ZAPPINFOAREA_H

#include <QMap>
#include <QStringList>
#include <QWidget>

class QLabel;

// The strip under a main widget's title that says what is on view.
//
// Text is kept per numbered area; area 1 shows every text appended since its
// last removeArea(1), in order, separated by a blank. Install it with
// ZMainWidget::setAppInfoArea(). The skin class and activity mode are accepted
// for compatibility and do not change the look.
class ZAppInfoArea : public QWidget
{
    Q_OBJECT

public:
    explicit ZAppInfoArea(QWidget* parent = nullptr, const char* name = nullptr,
                          Qt::WindowFlags flags = {}, int skinClass = 0);
    ~ZAppInfoArea() override;

    void setActArea(int mode);
    void removeArea(int area);
    void appendText(int area, const QString& text, const QString& id = QString());

    // Desktop stand-in only (tests): what area shows.
    QString getText(int area) const;

private:
    void showTexts();

    QMap<int, QStringList> texts;
    QLabel* label;
};

#endif
