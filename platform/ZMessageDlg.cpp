/*
 * Shows a plain message as rich text in a dialog label, so that web addresses stay whole. The
 * given text is kept unchanged, and each resize builds the label's markup from it again, after
 * fitting long words to the current width. Key presses go on to ZDialog, except those a warning
 * swallows.
 */
#include "ZMessageDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// The text as rich text in which web addresses are never split across lines:
// one broken after "https://" is hard to read.
QString withWholeAddresses(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QStringList words;
        for (const QString& word : line.split(QLatin1Char(' '))) {
            // Escaping must come before the joiners go in: done afterwards, it would turn their
            // ampersands into visible text.
            const QString escaped = word.toHtmlEscaped();
            // A word joiner after each slash keeps the line breaker out of the address.
            words.append(word.contains(QLatin1String("://"))
                             ? QString(escaped).replace(QLatin1Char('/'), QStringLiteral("/&#x2060;"))
                             : escaped);
        }
        lines.append(words.join(QLatin1Char(' ')));
    }
    return lines.join(QStringLiteral("<br>"));
}

} // namespace

ZMessageDlg::ZMessageDlg(const QString& title, const QString& text, int type, int, QWidget* parent,
                         const char* name, bool modal, Qt::WindowFlags flags)
    : ZDialog(title, parent, name, modal, flags)
    , warning(type == TypeWarning)
    , plainText(text)
    , message(new QLabel(withWholeAddresses(text), this))
{
    message->setObjectName(QStringLiteral("ZDialogText"));
    message->setTextFormat(Qt::RichText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setTextInteractionFlags(Qt::NoTextInteraction);
    body()->addWidget(message);
    setKeyTexts(tr("OK"), QString());
}

ZMessageDlg::~ZMessageDlg() = default;

QString ZMessageDlg::text() const
{
    return plainText;
}

void ZMessageDlg::resizeEvent(QResizeEvent* e)
{
    ZDialog::resizeEvent(e);
    // Starting from the kept text, not the label's, lets words cut at a narrow width come back
    // when the dialog widens.
    const QString shown = withWholeAddresses(
        fitLongWords(plainText, message->fontMetrics(), message->contentsRect().width()));
    // Both sides are markup, so an unchanged result spares the label a new layout.
    if (shown != message->text())
        message->setText(shown);
}

void ZMessageDlg::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // F1 and Escape are not among these cases, so they reach ZDialog even from a warning.
        if (warning) {
            e->accept();
            return;
        }
        break;
    default:
        break;
    }
    ZDialog::keyPressEvent(e);
}
