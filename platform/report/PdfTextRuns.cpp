#include "report/PdfTextRuns.h"

#include <QList>
#include <QRegularExpression>
#include <cmath>

namespace report {

QByteArray joinTextRuns(const QByteArray &data, const FontWidthsOf &widthsOf)
{
    if (!data.contains(" Td <"))
        return data;
    QByteArray out;
    out.reserve(data.size());
    const QList<QByteArray> lines = data.split('\n');
    static const QRegularExpression fontLine(QStringLiteral("^/(\\S+)\\s+([0-9.]+)\\s+Tf\\b"));
    static const QRegularExpression glyphLine(QStringLiteral("^(-?[0-9.]+) (-?[0-9.]+) Td <([0-9A-Fa-f]{4})> Tj$"));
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
    auto flush = [&] {
        if (inRun)
            out += run + "] TJ\n";
        inRun = false;
    };
    for (qsizetype li = 0; li < lines.size(); ++li) {
        const QByteArray &line = lines[li];
        if (line == "BT") {
            flush();
            widths = nullptr;
            inText = true;
            lineX = lineY = emittedX = emittedY = 0;
        } else if (line.startsWith('/')) {
            const auto f = fontLine.match(QString::fromLatin1(line));
            if (f.hasMatch()) {
                widths = widthsOf(f.captured(1).toLatin1());
                size = f.captured(2).toDouble();
            }
        } else if (widths && size > 0 && line.endsWith(" Tj")) {
            const auto g = glyphLine.match(QString::fromLatin1(line));
            if (g.hasMatch()) {
                lineX += g.captured(1).toDouble();
                lineY += g.captured(2).toDouble();
                const int glyph = g.captured(3).toInt(nullptr, 16);
                if (inRun && std::abs(lineY - runY) < 1e-9) {
                    const double k = lastWidth - (lineX - penX) * 1000 / size;
                    if (std::abs(k) >= 0.0005)
                        run += QByteArray::number(k, 'f', 3) + ' ';
                    run += '<' + g.captured(3).toLatin1() + '>';
                } else {
                    flush();
                    out += QByteArray::number(lineX - emittedX, 'f', 5) + ' '
                           + QByteArray::number(lineY - emittedY, 'f', 5) + " Td\n[<" + g.captured(3).toLatin1() + '>';
                    run.clear();
                    emittedX = lineX;
                    emittedY = lineY;
                    runY = lineY;
                    inRun = true;
                }
                penX = lineX;
                const auto w = widths->glyphs.find(glyph);
                lastWidth = w == widths->glyphs.end() ? widths->standard : w->second;
                continue;
            }
        }
        flush();
        // Anything else starts from the line start the original had reached.
        if (line == "ET") {
            inText = false;
            widths = nullptr;
        } else if (inText && (lineX != emittedX || lineY != emittedY)) {
            out += QByteArray::number(lineX - emittedX, 'f', 5) + ' ' + QByteArray::number(lineY - emittedY, 'f', 5)
                   + " Td\n";
            emittedX = lineX;
            emittedY = lineY;
        }
        out += line;
        if (li + 1 < lines.size())
            out += '\n';
    }
    flush();
    return out;
}

} // namespace report
