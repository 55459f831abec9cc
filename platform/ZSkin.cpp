#include "ZSkin.h"

#include <QPalette>
#include <QWidget>

QColor ZSkin::barColor() { return QColor(0x1f, 0x3a, 0x56); }
QColor ZSkin::barTextColor() { return QColor(0xf4, 0xf7, 0xfa); }
QColor ZSkin::textColor() { return QColor(0x1b, 0x22, 0x2b); }
QColor ZSkin::secondaryTextColor() { return QColor(0x5f, 0x6b, 0x78); }
QColor ZSkin::highlightColor() { return QColor(0x2c, 0x6d, 0xb0); }
QColor ZSkin::highlightTextColor() { return QColor(0xff, 0xff, 0xff); }
QColor ZSkin::baseColor() { return QColor(0xfb, 0xfc, 0xfd); }

QFont ZSkin::font(int pixelSize, bool bold)
{
    // Han characters come from the Simplified Chinese face by name: left to
    // fontconfig's fallback they may take the Japanese glyph forms.
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QString ZSkin::styleSheet()
{
    return QStringLiteral(
        "QWidget#ZTitleBar { background: #1f3a56; color: #f4f7fa; font-weight: bold;"
        "  font-size: 14px; padding-left: 8px; }"
        "ZAppInfoArea { background: #dfe7ef; border-bottom: 1px solid #b9c6d3; }"
        "ZAppInfoArea QLabel { color: #1f3a56; font-size: 12px; font-weight: bold; padding-left: 8px; }"
        "ZSoftKey { background: #26323e; }"
        "ZSoftKey QPushButton { background: transparent; color: #f4f7fa; border: none;"
        "  font-size: 14px; font-weight: bold; padding: 0 12px; }"
        "ZSoftKey QPushButton:pressed { background: #3b4d60; }"
        "ZSoftKey QPushButton:disabled { color: #7d8895; }"
        "ZListBox { background: #fbfcfd; border: none; }"
        "QTabWidget::pane { border: none; }"
        "QTabBar { background: #eef2f6; }"
        "QTabBar::tab { background: #eef2f6; border: none; border-bottom: 3px solid #c9d3dd;"
        "  height: 26px; padding: 0; }"
        "QTabBar::tab:selected { background: #ffffff; border-bottom: 3px solid #2c6db0; }"
        "QMenu { background: #fbfcfd; border: 1px solid #1f3a56; padding: 2px 0; font-size: 14px; }"
        "QMenu::item { padding: 7px 16px; color: #1b222b; }"
        "QMenu::item:selected { background: #2c6db0; color: #ffffff; }"
        "QMenu::item:disabled { color: #9aa5b1; }"
        "ZDialog { background: #fbfcfd; border: 1px solid #1f3a56; }"
        "ZDialog QLabel#ZDialogText { color: #1b222b; font-size: 13px; padding: 8px; }"
        "QScrollBar:vertical { background: #eef2f6; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #9fb1c3; min-height: 20px; border-radius: 3px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }");
}

void ZSkin::apply(QWidget* topLevel)
{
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
