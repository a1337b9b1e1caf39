#pragma once
// Text as QPdfWriter writes it places every glyph with its own "x y Td <glyph> Tj". Glyphs
// on one baseline become one TJ array whose numbers keep each glyph exactly where it was,
// which makes the page's text a few times shorter.
#include <QByteArray>
#include <functional>
#include <map>

namespace report {

// The glyph widths of a font with two-byte glyph codes, 1/1000 of the font size.
struct GlyphWidths {
    int standard = 1000;
    std::map<int, int> glyphs;
};

// The widths of the font the page names (by its resource name); null when not known, and
// the text in that font is then left as it is.
using FontWidthsOf = std::function<const GlyphWidths *(const QByteArray &resourceName)>;

QByteArray joinTextRuns(const QByteArray &content, const FontWidthsOf &widthsOf);

} // namespace report
