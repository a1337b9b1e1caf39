/*
 * Rewrites a PDF content stream line by line, carrying the stream's text state from one line to
 * the next. BT and ET lines open and close a text object, and "Tf" lines choose the glyph widths
 * through widthsOf. Consecutive "x y Td <gggg> Tj" lines on one baseline are gathered into a
 * single TJ array. Each number in that array turns the previous glyph's advance into the gap the
 * original left. Two positions are tracked: the line start the original reached (lineX, lineY) and
 * the one the output has set (emittedX, emittedY). A relative Td is written before any line that
 * would otherwise see a different start.
 */
#include "report/PdfTextRuns.h"

#include <QByteArrayView>
#include <charconv>
#include <cmath>

namespace report {

namespace {

// A number as QPdfWriter writes it: -?[0-9.]+
bool number(QByteArrayView text, double *value)
{
    // An empty field is no number.
    if (text.isEmpty())
        return false;
    // Only digits, dots and a leading minus get through, so "1e5" or "+1" is refused before
    // from_chars sees it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || c == '.' || (c == '-' && i == 0)))
            return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // The whole field must be read: "1.2.3" passes the character check, but from_chars stops at
    // the second dot, so end falls short.
    return error == std::errc() && end == text.data() + text.size();
}

// "x y Td <gggg> Tj": one glyph, placed from the line start.
bool glyphLine(QByteArrayView line, double *x, double *y, QByteArrayView *glyph)
{
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    // "Td <gggg> Tj" is exactly 12 characters, so what follows the second space must be that long:
    // four glyph digits, a two-byte code.
    if (second < 0 || line.size() - second - 1 != 12)
        return false;
    const QByteArrayView rest = line.sliced(second + 1);
    if (!rest.startsWith("Td <") || !rest.endsWith("> Tj"))
        return false;
    *glyph = rest.sliced(4, 4);
    // All four glyph characters must be hex digits, in either case.
    for (char c : *glyph)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    // The two fields before the operator are the offsets from the previous line start.
    return number(line.first(first), x) && number(line.sliced(first + 1, second - first - 1), y);
}

// "/Name size Tf": the font and its size.
bool fontLine(QByteArrayView line, QByteArrayView *name, double *size)
{
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    // first >= 2 requires at least one character of name after the slash, and a size field must
    // follow.
    if (!line.startsWith('/') || first < 2 || second < 0)
        return false;
    const QByteArrayView rest = line.sliced(second + 1);
    // "Tf" must end the line or be followed by a space, so "/F1 12 Tfx" is refused.
    if (!rest.startsWith("Tf") || (rest.size() > 2 && rest[2] != ' '))
        return false;
    *name = line.sliced(1, first - 1);
    return number(line.sliced(first + 1, second - first - 1), size);
}

} // namespace

QByteArray joinTextRuns(const QByteArray &data, const FontWidthsOf &widthsOf)
{
    // A stream with no glyph placements is returned unchanged, without copying.
    if (!data.contains(" Td <"))
        return data;
    QByteArray out;
    out.reserve(data.size());
    // Null until a known font is selected; glyph lines are copied unchanged while it is null or
    // the size is not positive.
    const GlyphWidths *widths = nullptr;
    double size = 0;
    // The run being gathered: where its line starts, glyphs and the pen after them.
    bool inRun = false;
    bool inText = false;
    double lineX = 0, lineY = 0; // the line start the original Td's are relative to
    double runY = 0, penX = 0;   // baseline of the run, where its last glyph was put
    int lastWidth = 0;
    QByteArray run;
    double emittedX = 0, emittedY = 0; // the line start as the output set it
    // The first glyph of a run is written straight to out, so run holds only the numbers and
    // glyphs after it, and flush closes the array.
    auto flush = [&] {
        if (inRun)
            out += run + "] TJ\n";
        inRun = false;
    };
    // Moves the output's line start to where the original has reached.
    auto moveLineStart = [&] {
        // Td is relative to the current line start, so the output moves by the difference: from
        // emittedX 90 to lineX 100 it writes "10.00000".
        out +=
            QByteArray::number(lineX - emittedX, 'f', 5) + ' ' + QByteArray::number(lineY - emittedY, 'f', 5) + " Td\n";
        emittedX = lineX;
        emittedY = lineY;
    };
    // The loop runs while at equals the size, so a final line without a newline is processed too.
    // last then stops the loop after that line.
    for (qsizetype at = 0; at <= data.size();) {
        qsizetype end = data.indexOf('\n', at);
        const bool last = end < 0;
        if (last)
            end = data.size();
        const QByteArrayView line(data.constData() + at, end - at);
        at = end + 1;
        QByteArrayView fontName, glyph;
        double x = 0, y = 0;
        if (line == "BT") {
            flush();
            widths = nullptr;
            inText = true;
            // A PDF text object starts with its line start at the origin, in the original and in
            // the output alike.
            lineX = lineY = emittedX = emittedY = 0;
        } else if (line.startsWith('/')) {
            double fontSize = 0;
            // A "/..." line that is not a font selection keeps the current widths and is copied
            // below.
            if (fontLine(line, &fontName, &fontSize)) {
                widths = widthsOf(fontName.toByteArray());
                size = fontSize;
            }
        } else if (widths && size > 0 && line.endsWith(" Tj")) {
            if (glyphLine(line, &x, &y, &glyph)) {
                // Each original Td is relative to the previous line start, so the offsets add up.
                lineX += x;
                lineY += y;
                const int code = glyph.toInt(nullptr, 16);
                // A glyph continues the run only on the run's exact baseline.
                if (inRun && std::abs(lineY - runY) < 1e-9) {
                    // The pen would naturally be at penX + lastWidth·size/1000. A TJ number moves
                    // the next glyph left by that many thousandths. For example, size 10, width
                    // 500 and an actual advance of 6 give 500 − 600 = −100, which moves it one
                    // unit right.
                    const double k = lastWidth - (lineX - penX) * 1000 / size;
                    // Below 0.0005 the number would print as 0.000, so it is left out.
                    if (std::abs(k) >= 0.0005)
                        run += QByteArray::number(k, 'f', 3) + ' ';
                    run += '<';
                    run += glyph;
                    run += '>';
                } else {
                    flush();
                    // The output line start is moved to this glyph's line start, so the glyph
                    // lands exactly where the original put it.
                    moveLineStart();
                    out += "[<";
                    out += glyph;
                    out += '>';
                    run.clear();
                    runY = lineY;
                    inRun = true;
                }
                penX = lineX;
                const auto w = widths->glyphs.find(code);
                // Glyph codes missing from the map take the font's standard width.
                lastWidth = w == widths->glyphs.end() ? widths->standard : w->second;
                // The glyph line itself has gone into the array and is not copied.
                continue;
            }
        }
        // Any other line, including a "Tj" line that did not parse, ends the run before it is
        // copied.
        flush();
        // Anything else starts from the line start the original had reached.
        if (line == "ET") {
            inText = false;
            widths = nullptr;
        } else if (inText && (lineX != emittedX || lineY != emittedY)) {
            moveLineStart();
        }
        out += line;
        // A newline is added only where the input had one.
        if (!last)
            out += '\n';
        else
            break;
    }
    flush();
    return out;
}

} // namespace report
