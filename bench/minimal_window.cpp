// The smallest useful Qt Widgets program: one phone-sized window with a line
// of text. The memory benchmark holds Velkor against it.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Hello"));
    window.resize(240, 320);
    window.show();
    return app.exec();
}
