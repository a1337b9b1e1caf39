// RTF writer: the document's paragraphs and character runs with their resolved formats
// (a property the run does not set comes from the document's default font), as 7-bit
// ASCII RTF in code page 1250 with \uN for every character outside ASCII.
#include "rtf/CodePage.h"
#include "rtf/Rtf.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cmath>

namespace rtf {
namespace {

// Same bound as the reader's, so a size written here reads back unchanged; 3276 half-points is
// 1638 pt.
constexpr int MaxHalfPoints = 3276;

// A run's resolved format in RTF terms: font indexes fonts_, halfPoints is the \fs value, and
// color indexes the colour table, where 0 is automatic and colors_[i] is entry i + 1. The defaults
// are what the reader holds before the first formatting word, given the \deff0 written in the
// header.
struct Attrs {
    int font = 0;
    int halfPoints = 24;
    int color = 0; // 0: automatic
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// write() builds the body first; resolve() adds fonts and colours to the tables as runs meet them,
// so the header with both tables can only be put together after the whole body is done.
class Writer {
public:
    explicit Writer(const QTextDocument *doc) : doc_(doc)
    {
        const QFont def = doc->defaultFont();
        defaultFamily_ = def.family();
        // QFont::pointSizeF() is -1 for a font sized in pixels; DefaultPointSize stands in then.
        defaultPoints_ = def.pointSizeF() > 0 ? def.pointSizeF() : DefaultPointSize;
        // Weights above Medium count as bold, so DemiBold and heavier come out as \b.
        defaultBold_ = def.weight() > QFont::Medium;
        defaultItalic_ = def.italic();
        defaultUnderline_ = def.underline();
        // The default family is always font 0, which the header's \deff0 names as the default.
        fonts_.append(defaultFamily_);
    }

    QByteArray write();

private:
    Attrs resolve(const QTextCharFormat &f);
    void emitAttrs(const Attrs &a);
    void word(const char *w, int param);
    void word(const char *w);
    void text(const QString &s, QByteArray &out);
    static const char *alignmentWord(Qt::Alignment a);

    const QTextDocument *doc_;
    QString defaultFamily_;
    qreal defaultPoints_;
    bool defaultBold_, defaultItalic_, defaultUnderline_;
    QStringList fonts_;
    QList<QRgb> colors_;
    QByteArray body_;
    // Starts at Attrs{} to match the reader's state at the start of the body; \pard does not reset
    // character formatting in the reader, so the state carries from one paragraph to the next.
    Attrs emitted_;       // what the reader's state holds at this point of the body
    // True after a control word, whose name or number a following letter or digit would extend;
    // the next plain character is then preceded by a space, which the reader swallows as the
    // word's delimiter.
    bool needDelim_ = false;
};

Attrs Writer::resolve(const QTextCharFormat &f)
{
    Attrs a;
    QString family = defaultFamily_;
    if (f.hasProperty(QTextFormat::FontFamilies)) {
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty() && !families.first().isEmpty())
            family = families.first();
    }
    a.font = int(fonts_.indexOf(family));
    if (a.font < 0) {
        a.font = int(fonts_.size());
        fonts_.append(family);
    }
    qreal points = defaultPoints_;
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        points = f.fontPointSize();
    // Example: 10.5 pt gives 21 half-points; 0.2 pt rounds to 0 and is clamped to 1.
    a.halfPoints = std::clamp(int(std::lround(points * 2)), 1, MaxHalfPoints);
    a.bold = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() > QFont::Medium : defaultBold_;
    a.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : defaultItalic_;
    // An explicit underline style takes precedence over the older FontUnderline flag.
    if (f.hasProperty(QTextFormat::TextUnderlineStyle))
        a.underline = f.underlineStyle() != QTextCharFormat::NoUnderline;
    else
        a.underline = f.hasProperty(QTextFormat::FontUnderline) ? f.boolProperty(QTextFormat::FontUnderline)
                                                               : defaultUnderline_;
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
        // Alpha is forced opaque, so colours that differ only in alpha share one table entry.
        const QRgb rgb = f.foreground().color().rgb() | 0xFF000000u;
        qsizetype i = colors_.indexOf(rgb);
        if (i < 0) {
            i = colors_.size();
            colors_.append(rgb);
        }
        // Plus one because the table's first entry is the empty "automatic" one written by
        // write().
        a.color = int(i) + 1;
    }
    return a;
}

void Writer::word(const char *w, int param)
{
    body_ += '\\';
    body_ += w;
    body_ += QByteArray::number(param);
    needDelim_ = true;
}

void Writer::word(const char *w)
{
    body_ += '\\';
    body_ += w;
    needDelim_ = true;
}

// Writes only the properties that differ from what the reader already holds, then records the new
// state.
void Writer::emitAttrs(const Attrs &a)
{
    if (a.font != emitted_.font)
        word("f", a.font);
    if (a.halfPoints != emitted_.halfPoints)
        word("fs", a.halfPoints);
    if (a.color != emitted_.color)
        word("cf", a.color);
    if (a.bold != emitted_.bold)
        a.bold ? word("b") : word("b", 0);
    if (a.italic != emitted_.italic)
        a.italic ? word("i") : word("i", 0);
    if (a.underline != emitted_.underline)
        a.underline ? word("ul") : word("ulnone");
    emitted_ = a;
}

// Text with the RTF specials escaped and everything outside printable ASCII as \uN
// followed by its code page 1250 byte (or "?") for readers without Unicode.
void Writer::text(const QString &s, QByteArray &out)
{
    for (QChar qc : s) {
        const char16_t ch = qc.unicode();
        if (ch == 0 || ch == 0xFFFC || ch == 0xFDD0 || ch == 0xFDD1)
            continue; // object and frame markers carry no text
        // An escaped symbol cannot extend a preceding word, so no space is needed after it.
        if (ch == u'\\' || ch == u'{' || ch == u'}') {
            out += '\\';
            out += char(ch);
            needDelim_ = false;
        } else if (ch == u'\t') {
            out += "\\tab";
            needDelim_ = true;
        } else if (ch == 0x2028) {
            out += "\\line";
            needDelim_ = true;
        } else if (ch >= 0x20 && ch < 0x7F) {
            if (needDelim_)
                out += ' ';
            out += char(ch);
            needDelim_ = false;
        } else {
            out += "\\u";
            out += QByteArray::number(ch > 0x7FFF ? int(ch) - 0x10000 : int(ch));
            const unsigned char fallback = ch >= 0x80 ? toCp1250(ch) : 0;
            if (fallback >= 0x80) {
                static const char hex[] = "0123456789abcdef";
                out += "\\'";
                out += hex[fallback >> 4];
                out += hex[fallback & 0xF];
            } else {
                out += '?';
            }
            needDelim_ = false;
        }
    }
}

// Justify is tested first, so a value holding several flags picks justify, then centre, then
// right; AlignTrailing is taken as right without regard to layout direction.
const char *Writer::alignmentWord(Qt::Alignment a)
{
    if (a & Qt::AlignJustify)
        return "qj";
    if (a & Qt::AlignHCenter)
        return "qc";
    if (a & (Qt::AlignRight | Qt::AlignTrailing))
        return "qr";
    return "ql";
}

QByteArray Writer::write()
{
    const Qt::Alignment defaultAlign = doc_->defaultTextOption().alignment();
    for (QTextBlock block = doc_->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat bf = block.blockFormat();
        const Qt::Alignment align =
            bf.hasProperty(QTextFormat::BlockAlignment) ? bf.alignment() : defaultAlign;
        // \pard starts every paragraph so alignment never carries over from the one before.
        word("pard");
        word(alignmentWord(align));
        bool any = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid() || frag.text().isEmpty())
                continue;
            emitAttrs(resolve(frag.charFormat()));
            text(frag.text(), body_);
            any = true;
        }
        // An empty paragraph still gets its block's character format, which the reader applies to
        // the block when the \par ends it.
        if (!any)
            emitAttrs(resolve(block.charFormat()));
        // The newline delimits \par and is ignored by the reader as a line end of the file.
        body_ += "\\par\n";
        needDelim_ = false;
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1045";
    out += "{\\fonttbl";
    for (qsizetype i = 0; i < fonts_.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset" + QByteArray::number(DefaultCharset);
        needDelim_ = true;
        QString name = fonts_.at(i);
        // Semicolons are removed because the reader ends a font table entry at the first ';'.
        name.remove(QLatin1Char(';'));
        text(name, out);
        out += ";}";
    }
    out += "}\n";
    if (!colors_.isEmpty()) {
        // The leading ";" is the empty entry 0, meaning automatic colour.
        out += "{\\colortbl ;";
        for (QRgb c : colors_)
            out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c))
                + "\\blue" + QByteArray::number(qBlue(c)) + ';';
        out += "}\n";
    }
    out += "\\uc1";
    out += body_;
    out += "}\n";
    return out;
}

} // namespace

QByteArray writeRtf(const QTextDocument *doc)
{
    return Writer(doc).write();
}

QString writeRtfString(const QTextDocument *doc)
{
    // The RTF is pure 7-bit ASCII, so the Latin-1 conversion keeps every byte as it is.
    return QString::fromLatin1(writeRtf(doc));
}

} // namespace rtf
