// Writes a template in the program's XML format.
#include "report/TemplateIO.h"

#include "report/TemplateXmlNames.h"

#include <QXmlStreamWriter>

namespace report {

namespace {

using templatexml::bandTypes;

// Maps one alignment flag to the name the reader accepts: both horizontal and vertical centring
// map to "center", and any flag not tested falls back to "left".
QString alignName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter || a & Qt::AlignVCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (a & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return a & Qt::AlignTop ? QStringLiteral("top") : QStringLiteral("left");
}

// Up to 10 significant digits, with no trailing zeros: 0.2 is written as "0.2" and 297 as "297".
QString num(double v)
{
    return QString::number(v, 'g', 10);
}

class Writer {
public:
    explicit Writer(QByteArray *out) : w_(out)
    {
        // Auto-formatting only adds indentation between elements; it does not touch attribute
        // values.
        w_.setAutoFormatting(true);
        w_.setAutoFormattingIndent(2);
    }

    void write(const Template &r)
    {
        w_.writeStartDocument();
        w_.writeStartElement(QStringLiteral("report"));
        // The version is always written, since the reader rejects a root without one.
        w_.writeAttribute(QStringLiteral("version"), QString::number(TemplateFormatVersion));
        if (!r.name.isEmpty())
            w_.writeAttribute(QStringLiteral("name"), r.name);
        if (!r.startReportProcedure.isEmpty())
            w_.writeAttribute(QStringLiteral("startReport"), r.startReportProcedure);
        if (!r.variables.empty()) {
            w_.writeStartElement(QStringLiteral("variables"));
            // Variables follow the most recent category entry until the next one, so the open
            // <category> is closed before a new one starts and once more after the loop.
            bool inCategory = false;
            for (const VariableEntry &v : r.variables) {
                if (v.isCategory) {
                    if (inCategory)
                        w_.writeEndElement();
                    w_.writeStartElement(QStringLiteral("category"));
                    w_.writeAttribute(QStringLiteral("name"), v.name);
                    inCategory = true;
                } else {
                    // writeEmptyElement leaves the element open for attributes, so the name and
                    // value that follow belong to this <variable>.
                    w_.writeEmptyElement(QStringLiteral("variable"));
                    w_.writeAttribute(QStringLiteral("name"), v.name);
                    w_.writeAttribute(QStringLiteral("value"), v.value);
                }
            }
            if (inCategory)
                w_.writeEndElement();
            w_.writeEndElement();
        }
        if (!r.datasets.isEmpty()) {
            w_.writeStartElement(QStringLiteral("datasets"));
            for (const QString &d : r.datasets) {
                w_.writeEmptyElement(QStringLiteral("dataset"));
                w_.writeAttribute(QStringLiteral("name"), d);
            }
            w_.writeEndElement();
        }
        for (const auto &p : r.pages)
            writePage(*p);
        w_.writeEndElement();
        w_.writeEndDocument();
    }

private:
    void attr(const char *name, const QString &value) { w_.writeAttribute(QLatin1String(name), value); }
    void optional(const char *name, const QString &value)
    {
        if (!value.isEmpty())
            attr(name, value);
    }

    void writePage(const TemplatePage &p)
    {
        w_.writeStartElement(QStringLiteral("page"));
        optional("name", p.name);
        // Paper and orientation are always written, even when they equal the reader's defaults.
        attr("paper", p.paper);
        // The same case-insensitive comparison as the reader, so width and height appear exactly
        // when they will be read back.
        if (p.paper.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) {
            attr("width", num(p.customSize.width()));
            attr("height", num(p.customSize.height()));
        }
        attr("orientation", p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
        attr("left", num(p.marginLeft));
        attr("top", num(p.marginTop));
        attr("right", num(p.marginRight));
        attr("bottom", num(p.marginBottom));
        attr("columns", QString::number(p.columns));
        // Zero, the reader's default, is left out.
        if (p.columnWidth > 0)
            attr("columnWidth", num(p.columnWidth));
        optional("visible", p.visibleText);
        for (const auto &b : p.bands)
            writeBand(*b);
        w_.writeEndElement();
    }

    void writeBand(const Band &b)
    {
        w_.writeStartElement(QStringLiteral("band"));
        // Looks up the band type's spelling in the table the reader also uses, so the two names
        // cannot drift apart.
        for (const auto &bt : bandTypes)
            if (bt.type == b.type)
                attr("type", QLatin1String(bt.name));
        optional("name", b.name);
        attr("height", num(b.height));
        optional("visible", b.visibleText);
        if (b.type == Band::GroupHeader) {
            // The condition is always written for group headers, even when empty; startNewPage
            // appears only when true, its reader default being false.
            attr("condition", b.conditionText);
            if (b.startNewPage)
                attr("startNewPage", QStringLiteral("true"));
        }
        if (b.type == Band::MasterData)
            attr("dataset", b.dataset);
        for (const auto &o : b.objects)
            writeObject(*o);
        w_.writeEndElement();
    }

    void writeCommon(const ReportObject &o)
    {
        optional("name", o.name);
        attr("x", num(o.rect.x()));
        attr("y", num(o.rect.y()));
        attr("width", num(o.rect.width()));
        attr("height", num(o.rect.height()));
        optional("visible", o.visibleText);
        // A rectangle with no sides gets an explicit "none", since a missing attribute would leave
        // the reader with the object's constructed sides.
        if (!o.frame.sides && o.kind() == ReportObject::Rectangle)
            attr("frame", QStringLiteral("none"));
        if (o.frame.sides) {
            QStringList sides;
            // The exact All mask is written as "all"; any other combination lists its sides in
            // left, top, right, bottom order.
            if (o.frame.sides == Frame::All)
                sides << QStringLiteral("all");
            else {
                if (o.frame.sides & Frame::Left)
                    sides << QStringLiteral("left");
                if (o.frame.sides & Frame::Top)
                    sides << QStringLiteral("top");
                if (o.frame.sides & Frame::Right)
                    sides << QStringLiteral("right");
                if (o.frame.sides & Frame::Bottom)
                    sides << QStringLiteral("bottom");
            }
            attr("frame", sides.join(QLatin1Char(' ')));
        }
        // Frame width, style and colour matter only when something is drawn, so they are written
        // when there are sides, and always for a line.
        if (o.frame.sides || o.kind() == ReportObject::Line) {
            attr("frameWidth", num(o.frame.width));
            static const char *const styles[] = {"solid", "dash", "dot", "dashDot", "double"};
            // The style array is indexed by the enum value, so its order must match the reader's.
            // Solid and black are left out as the reader's defaults.
            if (o.frame.style != Frame::Solid)
                attr("frameStyle", QLatin1String(styles[o.frame.style]));
            if (o.frame.color != QColor(Qt::black))
                attr("frameColor", o.frame.color.name());
        }
        // An invalid fill colour is left out, which the reader reads back as no fill.
        if (o.fill.isValid())
            attr("fill", o.fill.name());
    }

    void writeFont(const FontSpec &f)
    {
        // The family is written even when empty; the reader then assigns the empty string it
        // finds.
        attr("font", f.family);
        attr("size", num(f.size));
        if (f.bold)
            attr("bold", QStringLiteral("true"));
        if (f.italic)
            attr("italic", QStringLiteral("true"));
        if (f.underline)
            attr("underline", QStringLiteral("true"));
    }

    void writeObject(const ReportObject &o)
    {
        switch (o.kind()) {
        case ReportObject::Text: {
            // kind() picks the concrete class, which makes the static_cast valid.
            const auto &t = static_cast<const TextObject &>(o);
            w_.writeStartElement(QStringLiteral("text"));
            writeCommon(o);
            writeFont(t.font);
            if (t.color != QColor(Qt::black))
                attr("color", t.color.name());
            // Left and top are the reader's defaults for a missing attribute, so only other
            // alignments are written.
            if (t.hAlign != Qt::AlignLeft)
                attr("halign", alignName(t.hAlign));
            if (t.vAlign != Qt::AlignTop)
                attr("valign", alignName(t.vAlign));
            if (!t.wordWrap)
                attr("wrap", QStringLiteral("false"));
            if (t.rotation)
                attr("rotation", QString::number(t.rotation));
            // The template's source text becomes the element content, escaped by the writer and
            // read back through text() and TextTemplate::parse.
            w_.writeCharacters(t.text.source());
            w_.writeEndElement();
            break;
        }
        case ReportObject::Line:
        case ReportObject::Rectangle:
            // Lines and rectangles have no content, so the empty element just takes the common
            // attributes.
            w_.writeEmptyElement(o.kind() == ReportObject::Line ? QStringLiteral("line") : QStringLiteral("rect"));
            writeCommon(o);
            break;
        case ReportObject::Picture: {
            const auto &p = static_cast<const PictureObject &>(o);
            w_.writeStartElement(QStringLiteral("picture"));
            writeCommon(o);
            static const char *const fits[] = {"stretch", "keepAspect", "center", "none"};
            // The fit is always written, even for keepAspect, the reader's default.
            attr("fit", QLatin1String(fits[p.fit]));
            optional("source", p.source.source());
            if (!p.embedded.isEmpty())
                w_.writeCharacters(QString::fromLatin1(p.embedded.toBase64()));
            w_.writeEndElement();
            break;
        }
        case ReportObject::Barcode: {
            const auto &b = static_cast<const BarcodeObject &>(o);
            w_.writeEmptyElement(QStringLiteral("barcode"));
            writeCommon(o);
            static const char *const types[] = {"code128", "ean13", "qr"};
            // The types array is indexed by the symbology value, so its order must stay Code128,
            // Ean13, QrCode as the reader assigns them.
            attr("type", QLatin1String(types[b.symbology]));
            attr("data", b.data.source());
            // showText is written explicitly both ways, although only false differs from the
            // reader's default.
            attr("showText", b.showText ? QStringLiteral("true") : QStringLiteral("false"));
            attr("module", num(b.moduleWidth));
            attr("barHeight", num(b.barHeight));
            if (b.rotation)
                attr("rotation", QString::number(b.rotation));
            writeFont(b.font);
            break;
        }
        case ReportObject::RichText: {
            const auto &r = static_cast<const RichTextObject &>(o);
            w_.writeEmptyElement(QStringLiteral("richtext"));
            writeCommon(o);
            attr("source", r.source.source());
            break;
        }
        }
    }

    // The writer appends to the caller's QByteArray as it goes; the document is complete only
    // after write() returns.
    QXmlStreamWriter w_;
};

} // namespace

QByteArray writeTemplate(const Template &report)
{
    QByteArray out;
    // The temporary Writer is destroyed after write(), leaving the finished document in out.
    Writer(&out).write(report);
    return out;
}

} // namespace report
