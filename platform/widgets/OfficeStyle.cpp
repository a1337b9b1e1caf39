/*
 * Builds the look for the whole application. apply() switches to Fusion, lays the office colours
 * over Fusion's standard palette, and then sets baseFont() and the style sheet, whose rules refine
 * edits, grids, headers, tooltips and the glow buttons on top of that palette. baseFont() picks
 * the first installed face from a short preference list. noteFont() copies it at a smaller size,
 * so both fonts keep the same family.
 */
#include "widgets/OfficeStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace widgets::office {

QFont baseFont()
{
    QFont font;
    const QStringList families = QFontDatabase::families();
    // The list is in order of preference and the first face found wins; if neither is installed,
    // QFont's default family stays, still at 11 pixels.
    for (const char *name : {"Liberation Sans", "DejaVu Sans"}) {
        if (families.contains(QLatin1String(name))) {
            font.setFamily(QLatin1String(name));
            break;
        }
    }
    // A pixel size, not a point size, so text widths do not change with the screen's DPI.
    font.setPixelSize(11);
    return font;
}

QFont noteFont()
{
    QFont font = baseFont();
    font.setPixelSize(10);
    return font;
}

QString styleSheet()
{
    // Qt style sheets write a namespaced class with '--' in place of '::', so widgets--GlowButton
    // matches widgets::GlowButton. The :disabled rule follows the effective state, so a button
    // greys when a parent is disabled.
    return QStringLiteral(R"(
QLineEdit {
    background: white; border: 1px solid #a9bfd8; border-radius: 2px; padding: 1px 3px;
    selection-background-color: #2f6db5;
}
QLineEdit:focus { border-color: #2f6db5; }
QTableView {
    background: white; alternate-background-color: #f4f8fc; gridline-color: #d3dfec;
    border: 1px solid #a9bfd8; selection-background-color: #cfe1f6; selection-color: #1f3550;
}
QHeaderView::section {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7fafd, stop:1 #dde7f3);
    color: #1f3550; border: none; border-right: 1px solid #b9cbe0; border-bottom: 1px solid #a9bfd8;
    padding: 2px 3px;
}
QToolTip { background: #fffbea; color: #1f3550; border: 1px solid #c9b36c; padding: 3px; }
widgets--GlowButton {
    border: 1px solid transparent; border-radius: 3px; background: transparent;
    color: #1f3550; padding: 2px 4px;
}
widgets--GlowButton:hover {
    border-color: #deb455;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff6d6, stop:1 #ffe18f);
}
widgets--GlowButton:pressed, widgets--GlowButton:checked {
    border-color: #c9953a;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffd98a, stop:1 #ffc45a);
}
widgets--GlowButton:checked:hover {
    border-color: #b07e24;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffcf70, stop:1 #ffb640);
}
widgets--GlowButton:disabled { color: #98a6b6; border-color: transparent; background: transparent; }
)");
}

void apply(QApplication &app)
{
    // The style is set first because the palette below starts from that style's standardPalette().
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette pal = app.style()->standardPalette();
    pal.setColor(QPalette::Window, kWindow);
    pal.setColor(QPalette::WindowText, kText);
    pal.setColor(QPalette::Text, kText);
    pal.setColor(QPalette::ButtonText, kText);
    pal.setColor(QPalette::Button, QColor(0xee, 0xf3, 0xf9));
    pal.setColor(QPalette::Highlight, kAccent);
    pal.setColor(QPalette::Link, kLink);
    pal.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfb, 0xea));
    pal.setColor(QPalette::ToolTipText, kText);
    // Disabled roles are set separately; the plain setColor calls above cover every colour group,
    // disabled included, so without these lines disabled text would keep the normal ink.
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x98, 0xa6, 0xb6));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x98, 0xa6, 0xb6));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x98, 0xa6, 0xb6));
    app.setPalette(pal);
    app.setFont(baseFont());
    // The style sheet comes last, over the palette and font; its rules win for the widgets they
    // name.
    app.setStyleSheet(styleSheet());
}

} // namespace widgets::office
