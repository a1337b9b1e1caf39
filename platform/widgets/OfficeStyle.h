#pragma once
// The office look shared by every window: a light, calm palette, one font and a style
// sheet for the standard controls. Our own controls paint themselves with these colours.
#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace widgets::office {

// Colours of the look.
inline const QColor kWindow{0xf4, 0xf6, 0xf9};
inline const QColor kBarTop{0xe9, 0xf0, 0xf8};
inline const QColor kBarBottom{0xd6, 0xe3, 0xf2};
inline const QColor kBorder{0xa9, 0xbf, 0xd8};
inline const QColor kText{0x1f, 0x35, 0x50};
inline const QColor kNoteText{0x5a, 0x6b, 0x80};
inline const QColor kGlowTop{0xff, 0xf6, 0xd6};
inline const QColor kGlowBottom{0xff, 0xe1, 0x8f};
inline const QColor kGlowBorder{0xde, 0xb4, 0x55};
inline const QColor kAccent{0x2f, 0x6d, 0xb5};
inline const QColor kLink{0x00, 0x00, 0xff};

// The program font: a face with full Polish glyphs at 11 pixels, whose letters and
// digits are as wide as the classic 11-pixel interface face, so that column widths laid
// out in pixels hold their texts.
QFont baseFont();
// A smaller face for notes under menu titles.
QFont noteFont();
// The style sheet for standard controls (edits, grids, menus, tooltips).
QString styleSheet();
// Sets style, palette, font and style sheet on the application.
void apply(QApplication &app);

} // namespace widgets::office
