/*
 * Shows a grid of key buttons and a chord button, and turns each click into keypad lines in the
 * simulated kernel log. Both kinds of button end in press(), which hands the codes to the
 * KmsgWriter and puts the outcome in the label that at first shows the log's path.
 */
#include "KeypadWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Keys of the simulated keypad and the codes its kernel logs for them.
struct Key {
    const char* label;
    const char* code;
};
const Key keys[] = {
    {"Left soft", "8001"}, {"Up", "8002"},     {"Right soft", "8003"},
    {"Left", "8004"},      {"Select", "8005"}, {"Right", "8006"},
    {"Side", "801c"},      {"Down", "8008"},   {"Hang up", "800b"},
};

} // namespace

KeypadWindow::KeypadWindow(const QString& root, QWidget* parent)
    : QWidget(parent), writer(root)
{
    setWindowTitle(tr("Keypad"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int i = 0;
    for (const Key& key : keys) {
        auto* button = new QPushButton(tr(key.label), this);
        button->setToolTip(QStringLiteral("0x") + QLatin1String(key.code));
        // Kept without "0x", because keypadLine() adds that prefix itself.
        const QString code = QLatin1String(key.code);
        connect(button, &QPushButton::clicked, this, [this, code] { press({code}); });
        // Table order is screen order, three to a row: index 5 ("Right") lands in row 1, column 2.
        grid->addWidget(button, i / 3, i % 3);
        ++i;
    }
    layout->addLayout(grid);
    auto* chord = new QPushButton(tr("Task manager chord"), this);
    chord->setDefault(true);
    // Both codes go to press() in one list, and so into the log in one text.
    connect(chord, &QPushButton::clicked, this, [this] { press(KmsgWriter::expand({QStringLiteral("chord")})); });
    layout->addWidget(chord);
    status = new QLabel(writer.logPath(), this);
    status->setWordWrap(true);
    layout->addWidget(status);
}

void KeypadWindow::press(const QStringList& codes)
{
    // A short wait only: the GUI must not freeze while nobody reads the log.
    if (writer.write(codes, 500))
        status->setText(tr("Sent %1").arg(codes.join(QLatin1Char(' '))));
    else
        status->setText(writer.error());
}
