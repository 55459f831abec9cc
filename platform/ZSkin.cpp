/*
 * Holds the skin's colours in one table and hands them out as single QColors, as a palette and
 * inside a style sheet. The getters and makeStyleSheet() both look names up through colour(), so a
 * changed table entry reaches all of them together. apply() is where palette, font and sheet meet
 * on one top-level widget. Nothing is kept between calls: the sheet is put together anew for each
 * styleSheet() call.
 */
#include "ZSkin.h"

#include <QPalette>
#include <QRegularExpression>
#include <QWidget>

namespace {

// Every colour of the skin, by the name the style sheet uses for it.
struct Colour
{
    const char* name;
    // Written as 0xRRGGBB with no alpha; colour() converts with QColor::fromRgb(), which ignores
    // the alpha byte and gives an opaque colour.
    QRgb rgb;
};

const Colour colours[] = {
    {"bar", 0x1f3a56},          // title bar, frames
    {"barText", 0xf4f7fa},
    {"keys", 0x26323e},         // soft key bar
    {"keyPressed", 0x3b4d60},
    {"keyDisabled", 0x7d8895},
    {"info", 0xdfe7ef},         // info area
    {"infoBorder", 0xb9c6d3},
    {"base", 0xfbfcfd},         // lists, menus, dialogs
    {"text", 0x1b222b},
    {"secondaryText", 0x5f6b78},
    {"disabledText", 0x9aa5b1},
    {"separator", 0xe3e8ed},
    {"highlight", 0x2c6db0},
    {"highlightText", 0xffffff},
    {"tabs", 0xeef2f6},
    {"tabBorder", 0xc9d3dd},
    {"tabSelected", 0xffffff},
    {"scrollHandle", 0x9fb1c3},
};

// Exact, case-sensitive search; a name that is not in the table gives an invalid QColor, which
// makeStyleSheet() asserts against.
QColor colour(QLatin1String name)
{
    for (const Colour& c : colours)
        if (name == QLatin1String(c.name))
            return QColor::fromRgb(c.rgb);
    return QColor();
}

// "@name" stands for the colour of that name.
const char sheet[] =
    "QWidget#ZTitleBar { background: @bar; color: @barText; font-weight: bold;"
    "  font-size: 14px; padding-left: 8px; }"
    "ZAppInfoArea { background: @info; border-bottom: 1px solid @infoBorder; }"
    "ZAppInfoArea QLabel { color: @bar; font-size: 12px; font-weight: bold; padding-left: 8px; }"
    "ZSoftKey { background: @keys; }"
    "ZSoftKey QPushButton { background: transparent; color: @barText; border: none;"
    "  font-size: 14px; font-weight: bold; padding: 0 12px; text-align: left; }"
    "ZSoftKey QPushButton#ZSoftKeyRight { text-align: right; }"
    "ZSoftKey QPushButton:pressed { background: @keyPressed; }"
    "ZSoftKey QPushButton:disabled { color: @keyDisabled; }"
    "ZListBox { background: @base; border: none; }"
    "QTabWidget::pane { border: none; }"
    "QTabBar { background: @tabs; }"
    "QTabBar::tab { background: @tabs; border: none; border-bottom: 3px solid @tabBorder;"
    "  height: 26px; padding: 0; }"
    "QTabBar::tab:selected { background: @tabSelected; border-bottom: 3px solid @highlight; }"
    "QMenu { background: @base; border: 1px solid @bar; padding: 2px 0; font-size: 14px; }"
    "QMenu::item { padding: 7px 16px; color: @text; }"
    "QMenu::item:selected { background: @highlight; color: @highlightText; }"
    "QMenu::item:disabled { color: @disabledText; }"
    "ZDialog { background: @base; border: 1px solid @bar; }"
    "ZDialog QLabel#ZDialogText { color: @text; font-size: 13px; padding: 8px; }"
    "QScrollBar:vertical { background: @tabs; width: 6px; margin: 0; }"
    "QScrollBar::handle:vertical { background: @scrollHandle; min-height: 20px; border-radius: 3px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }";

// Copies the sheet from left to right and swaps each token for its colour as #rrggbb: "background:
// @bar;" becomes "background: #1f3a56;". done is the offset just behind the last token, so the
// text between two tokens is copied once.
QString makeStyleSheet()
{
    QString out;
    const QString in = QString::fromLatin1(sheet);
    // The greedy \w+ takes the whole name, so @barText is looked up as barText, not as bar with
    // Text left over; the semicolon or space behind a name ends it.
    const QRegularExpression token(QStringLiteral("@(\\w+)"));
    qsizetype done = 0;
    for (const QRegularExpressionMatch& m : token.globalMatch(in)) {
        out += QStringView(in).mid(done, m.capturedStart() - done);
        // The temporary from toLatin1() lives until the end of this full expression, so the view
        // of it is good for this call but must not be stored.
        const QColor c = colour(QLatin1String(m.captured(1).toLatin1()));
        // Checked only where asserts are compiled in; without them name() turns an invalid colour
        // into #000000.
        Q_ASSERT_X(c.isValid(), "ZSkin", "unknown colour in the style sheet");
        out += c.name();
        done = m.capturedEnd();
    }
    out += QStringView(in).mid(done);
    return out;
}

} // namespace

QColor ZSkin::textColor() { return colour(QLatin1String("text")); }
QColor ZSkin::secondaryTextColor() { return colour(QLatin1String("secondaryText")); }
QColor ZSkin::highlightColor() { return colour(QLatin1String("highlight")); }
QColor ZSkin::highlightTextColor() { return colour(QLatin1String("highlightText")); }
QColor ZSkin::baseColor() { return colour(QLatin1String("base")); }
QColor ZSkin::separatorColor() { return colour(QLatin1String("separator")); }

QFont ZSkin::font(int pixelSize, bool bold)
{
    // DejaVu Sans draws the layout; the others, where installed, draw what it
    // lacks: Chinese, Japanese and Korean names (Han in the Simplified Chinese
    // forms, which fontconfig's own fallback may give in the Japanese ones),
    // and emoji.
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("Noto Color Emoji")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QString ZSkin::styleSheet()
{
    return makeStyleSheet();
}

void ZSkin::apply(QWidget* topLevel)
{
    // Starts from the widget's own palette, so roles not set here keep their colours.
    QPalette palette = topLevel->palette();
    palette.setColor(QPalette::Window, baseColor());
    palette.setColor(QPalette::Base, baseColor());
    palette.setColor(QPalette::WindowText, textColor());
    palette.setColor(QPalette::Text, textColor());
    palette.setColor(QPalette::Highlight, highlightColor());
    palette.setColor(QPalette::HighlightedText, highlightTextColor());
    topLevel->setPalette(palette);
    topLevel->setFont(font());
    topLevel->setStyleSheet(styleSheet());
}
