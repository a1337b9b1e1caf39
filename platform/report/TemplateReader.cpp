// Reads a template from the program's XML format; every fault names its line and column.
#include "report/TemplateIO.h"

#include "report/ReportErrors.h"
#include "report/TemplateXmlNames.h"

#include <QXmlStreamReader>
#include <cmath>

namespace report {

namespace {

using templatexml::bandTypes;

// Sizes and positions beyond this many millimetres come only from a damaged file.
constexpr double MaxMillimetres = 5000;

class Reader {
public:
    explicit Reader(const QByteArray &xml) : x_(xml) {}

    std::unique_ptr<Template> read()
    {
        // The template is built up while parsing and is returned only if the whole document reads
        // without a fault; any failure throws and the partly filled template is freed.
        auto report = std::make_unique<Template>();
        // nextElement skips the prolog, comments and whitespace, so the first start element it
        // finds must be the root.
        if (!nextElement())
            fail(QStringLiteral("brak elementu <report>"));
        if (x_.name() != QLatin1String("report"))
            fail(QStringLiteral("to nie jest szablon raportu (element <%1>)").arg(x_.name()));
        // The default of 0 lies below the accepted range, so a root without a version attribute
        // fails like an unsupported one; a non-numeric version fails earlier, inside intAttr.
        const int version = intAttr("version", 0);
        if (version < 1 || version > TemplateFormatVersion)
            fail(QStringLiteral("nieobsługiwana wersja formatu szablonu: %1").arg(attr("version")));
        report->name = attr("name");
        report->startReportProcedure = attr("startReport");
        // Each child of <report> is handed to its reader while positioned on the child's start
        // tag, and each reader consumes the child up to its end tag before the loop asks for the
        // next one.
        while (childElement()) {
            const auto name = x_.name();
            if (name == QLatin1String("variables"))
                readVariables(*report);
            else if (name == QLatin1String("datasets"))
                readDatasets(*report);
            else if (name == QLatin1String("page"))
                report->pages.push_back(readPage());
            else
                unknown();
        }
        // Nothing but whitespace and comments may follow the root element.
        while (!x_.atEnd()) {
            // Reading on to the end also makes QXmlStreamReader check the trailing text, so
            // malformed content after the root surfaces in checkXml below.
            x_.readNext();
            if (x_.isStartElement())
                fail(QStringLiteral("dane po końcu szablonu"));
        }
        checkXml();
        // index() is called only once every page, variable and dataset has been read.
        report->index();
        return report;
    }

private:
    // Every fault carries the reader's current line and column, so the position is wherever
    // parsing stopped, usually inside the offending element.
    [[noreturn]] void fail(const QString &what) { throw TemplateError(what, x_.lineNumber(), x_.columnNumber()); }

    void checkXml()
    {
        if (x_.hasError()) {
            // A premature end (a truncated file) gets its own message; every other XML error
            // passes on the parser's own text.
            const QString what = x_.error() == QXmlStreamReader::PrematureEndOfDocumentError
                                     ? QStringLiteral("plik szablonu jest niepełny")
                                     : QStringLiteral("błąd XML: %1").arg(x_.errorString());
            fail(what);
        }
    }

    // Moves to the next start element of the document.
    bool nextElement()
    {
        while (!x_.atEnd()) {
            x_.readNext();
            if (x_.isStartElement())
                return true;
        }
        checkXml();
        return false;
    }

    // Next child element of the current one; false at the current element's end.
    bool childElement()
    {
        // readNextStartElement returns false both at the current element's end tag and on an
        // error, so checkXml runs first to report a real XML error before the end-of-element case
        // is judged.
        const bool ok = x_.readNextStartElement();
        checkXml();
        // A false result that is neither an XML error nor an end tag means the input ran out,
        // which is reported as an incomplete file.
        if (!ok && !x_.isEndElement())
            fail(QStringLiteral("plik szablonu jest niepełny"));
        return ok;
    }

    [[noreturn]] void unknown() { fail(QStringLiteral("nieznany element <%1>").arg(x_.name())); }

    // For elements that must have no children: any child element fails as unknown, and the loop
    // ends once the element's end tag is consumed.
    void skipEmpty()
    {
        while (childElement())
            unknown();
    }

    QString text()
    {
        // ErrorOnUnexpectedElement turns a child element inside a text-only element into an XML
        // error, which checkXml then reports.
        const QString t = x_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        checkXml();
        return t;
    }

    QString attr(const char *name) const { return x_.attributes().value(QLatin1String(name)).toString(); }
    bool has(const char *name) const { return x_.attributes().hasAttribute(QLatin1String(name)); }

    [[noreturn]] void badValue(const char *name)
    {
        fail(
            QStringLiteral("zła wartość atrybutu \u201e%1\u201d: \u201e%2\u201d").arg(QLatin1String(name), attr(name)));
    }

    // Returns def when the attribute is absent; a present value must be a finite number within
    // [min, max] after trimming. For example, "5000.5" fails against the default max of 5000, and
    // "nan" fails the isfinite test.
    double mmAttr(const char *name, double def, double min = 0, double max = MaxMillimetres)
    {
        if (!has(name))
            return def;
        bool ok = false;
        const double v = attr(name).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < min || v > max)
            badValue(name);
        return v;
    }

    // The default bounds of ±1000000 only reject absurd values; callers narrow them, as columns
    // does with 1 to 100.
    int intAttr(const char *name, int def, int min = -1000000, int max = 1000000)
    {
        if (!has(name))
            return def;
        bool ok = false;
        const int v = attr(name).trimmed().toInt(&ok);
        if (!ok || v < min || v > max)
            badValue(name);
        return v;
    }

    // Accepts exactly true/false/1/0 after trimming; any other spelling, such as "yes", fails
    // through badValue.
    bool boolAttr(const char *name, bool def)
    {
        if (!has(name))
            return def;
        const QString v = attr(name).trimmed();
        if (v == QLatin1String("true") || v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0"))
            return false;
        badValue(name);
    }

    QColor colorAttr(const char *name, const QColor &def)
    {
        if (!has(name))
            return def;
        const QString v = attr(name).trimmed();
        // "none" yields an invalid QColor, the same value the fill attribute uses by default to
        // mean no colour.
        if (v == QLatin1String("none"))
            return QColor();
        const QColor c = QColor::fromString(v);
        if (!c.isValid())
            badValue(name);
        return c;
    }

    int rotationAttr()
    {
        // Only quarter turns are allowed; for example, 45 passes intAttr's range but fails here.
        const int r = intAttr("rotation", 0);
        if (r != 0 && r != 90 && r != 180 && r != 270)
            badValue("rotation");
        return r;
    }

    Expression expr(const QString &text, const QString &owner)
    {
        // "[Ramki]" and "Ramki" mean the same in an expression attribute.
        QString t = text.trimmed();
        // The brackets are stripped only when the text holds a single '['. "[Ramki]" becomes
        // "Ramki", but "[a]+[b]" starts and ends with brackets, holds two '[' and is parsed
        // unchanged.
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')) && t.count(QLatin1Char('[')) == 1)
            t = t.mid(1, t.size() - 2);
        try {
            return Expression::parse(t);
        } catch (const ExpressionError &e) {
            // The parser's fault is re-wrapped with the owning element's name and the original,
            // unstripped text, then rethrown through fail so it also gets a line and column.
            fail(ExpressionError(e.detail(), owner, text).message());
        }
    }

    TextTemplate textTemplate(const QString &text, const QString &owner)
    {
        try {
            return TextTemplate::parse(text);
        } catch (const ExpressionError &e) {
            fail(ExpressionError(e.detail(), owner, text).message());
        }
    }

    void readVariables(Template &report)
    {
        while (childElement()) {
            if (x_.name() == QLatin1String("category")) {
                // A category becomes a flat entry with isCategory set, placed before its
                // variables, so the list's order alone records which variables belong to it.
                report.variables.push_back({true, attr("name"), QString(), nullptr});
                // Categories hold only variables; a nested category or any other element fails as
                // unknown.
                while (childElement()) {
                    if (x_.name() != QLatin1String("variable"))
                        unknown();
                    readVariable(report);
                }
            } else if (x_.name() == QLatin1String("variable")) {
                readVariable(report);
            } else {
                unknown();
            }
        }
    }

    void readVariable(Template &report)
    {
        VariableEntry v;
        v.name = attr("name");
        if (v.name.isEmpty())
            fail(QStringLiteral("zmienna bez nazwy"));
        v.value = attr("value");
        // The value is parsed now, so a bad expression fails at load time under the variable's
        // name; an absent value gives an empty string to parse.
        v.expression = std::make_shared<Expression>(expr(v.value, v.name));
        report.variables.push_back(std::move(v));
        skipEmpty();
    }

    void readDatasets(Template &report)
    {
        while (childElement()) {
            if (x_.name() != QLatin1String("dataset"))
                unknown();
            const QString name = attr("name");
            if (name.isEmpty())
                fail(QStringLiteral("zbiór danych bez nazwy"));
            // Only emptiness is checked; a repeated dataset name is appended again.
            report.datasets << name;
            skipEmpty();
        }
    }

    std::unique_ptr<TemplatePage> readPage()
    {
        auto page = std::make_unique<TemplatePage>();
        page->name = attr("name");
        // A missing paper attribute means A4; any name other than Custom must be one that
        // paperSize recognises.
        page->paper = has("paper") ? attr("paper") : QStringLiteral("A4");
        QSizeF size;
        if (page->paper.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) {
            // Only a Custom paper reads width and height, each at least 1 mm and defaulting to 210
            // × 297.
            page->customSize = QSizeF(mmAttr("width", 210, 1), mmAttr("height", 297, 1));
        } else if (!paperSize(page->paper, &size)) {
            badValue("paper");
        }
        const QString orientation = has("orientation") ? attr("orientation") : QStringLiteral("portrait");
        if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
            badValue("orientation");
        page->landscape = orientation == QLatin1String("landscape");
        page->marginLeft = mmAttr("left", 10);
        page->marginTop = mmAttr("top", 10);
        page->marginRight = mmAttr("right", 10);
        page->marginBottom = mmAttr("bottom", 10);
        // Columns range from 1 to 100; columnWidth defaults to 0 when absent.
        page->columns = intAttr("columns", 1, 1, 100);
        page->columnWidth = mmAttr("columnWidth", 0);
        page->visibleText = attr("visible");
        // A missing visible attribute gives an empty string, which is still passed to the
        // expression parser.
        page->visible = expr(page->visibleText, page->name);
        const QSizeF s = page->size();
        // Margins must leave a positive printable area. On a Custom page 100 mm wide, left 60 and
        // right 40 sum to 100 ≥ 100 and fail.
        if (page->marginLeft + page->marginRight >= s.width() || page->marginTop + page->marginBottom >= s.height())
            fail(QStringLiteral("marginesy strony \u201e%1\u201d są większe niż kartka").arg(page->name));
        int masters = 0;
        while (childElement()) {
            if (x_.name() != QLatin1String("band"))
                unknown();
            auto band = readBand();
            // The counter rises only for MasterData bands, so a page may hold any number of other
            // bands but at most one data band.
            if (band->type == Band::MasterData && ++masters > 1)
                fail(QStringLiteral("strona \u201e%1\u201d ma więcej niż jedno pasmo danych").arg(page->name));
            page->bands.push_back(std::move(band));
        }
        return page;
    }

    std::unique_ptr<Band> readBand()
    {
        auto band = std::make_unique<Band>();
        const QString type = attr("type");
        bool known = false;
        // The loop does not break on a match; the names in bandTypes are distinct, so at most one
        // entry matches.
        for (const auto &bt : bandTypes)
            if (type == QLatin1String(bt.name)) {
                band->type = bt.type;
                known = true;
            }
        if (!known)
            fail(QStringLiteral("nieznany rodzaj pasma \u201e%1\u201d").arg(type));
        band->name = attr("name");
        band->height = mmAttr("height", 0);
        band->visibleText = attr("visible");
        band->visible = expr(band->visibleText, band->name);
        // Only group headers read condition and startNewPage; on other band types those attributes
        // are ignored.
        if (band->type == Band::GroupHeader) {
            band->conditionText = attr("condition");
            band->condition = expr(band->conditionText, band->name);
            band->startNewPage = boolAttr("startNewPage", false);
        }
        if (band->type == Band::MasterData) {
            band->dataset = attr("dataset");
            // Only presence is checked here; the name is not compared with the <datasets> list.
            if (band->dataset.isEmpty())
                fail(QStringLiteral("pasmo danych \u201e%1\u201d bez zbioru danych").arg(band->name));
        }
        // Every child of a band is an object; readObject fails on element names it does not know.
        while (childElement())
            band->objects.push_back(readObject());
        return band;
    }

    void readCommon(ReportObject &o)
    {
        o.name = attr("name");
        // Position and size may be negative down to −5000 mm, unlike page sizes, which start at 0
        // or 1.
        o.rect = QRectF(mmAttr("x", 0, -MaxMillimetres), mmAttr("y", 0, -MaxMillimetres),
                        mmAttr("width", 0, -MaxMillimetres), mmAttr("height", 0, -MaxMillimetres));
        o.visibleText = attr("visible");
        o.visible = expr(o.visibleText, o.name);
        const QString sides = attr("frame").trimmed();
        // A present frame attribute clears the sides before the listed ones are ORed in; without
        // it, the object keeps whatever sides it was constructed with. "none" alone therefore
        // yields no sides.
        if (has("frame"))
            o.frame.sides = 0;
        for (const QString &side : sides.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (side == QLatin1String("all"))
                o.frame.sides |= Frame::All;
            else if (side == QLatin1String("left"))
                o.frame.sides |= Frame::Left;
            else if (side == QLatin1String("top"))
                o.frame.sides |= Frame::Top;
            else if (side == QLatin1String("right"))
                o.frame.sides |= Frame::Right;
            else if (side == QLatin1String("bottom"))
                o.frame.sides |= Frame::Bottom;
            else if (side != QLatin1String("none"))
                badValue("frame");
        }
        o.frame.width = mmAttr("frameWidth", 0.2, 0, 50);
        const QString style = has("frameStyle") ? attr("frameStyle") : QStringLiteral("solid");
        static const char *const styles[] = {"solid", "dash", "dot", "dashDot", "double"};
        bool known = false;
        // The index into styles becomes the Frame::Style value, so this array's order must match
        // that enum and the writer's copy of the array.
        for (int i = 0; i < 5; ++i)
            if (style == QLatin1String(styles[i])) {
                o.frame.style = Frame::Style(i);
                known = true;
            }
        if (!known)
            badValue("frameStyle");
        o.frame.color = colorAttr("frameColor", Qt::black);
        o.fill = colorAttr("fill", QColor());
    }

    FontSpec fontAttrs()
    {
        FontSpec f;
        if (has("font"))
            f.family = attr("font");
        // The font size goes through mmAttr for its number checks, limited to 1–500 with a default
        // of 8.
        f.size = mmAttr("size", 8, 1, 500);
        f.bold = boolAttr("bold", false);
        f.italic = boolAttr("italic", false);
        f.underline = boolAttr("underline", false);
        return f;
    }

    struct AlignName {
        const char *name;
        Qt::Alignment align;
    };
    // An alignment attribute by its names; a missing attribute means the first of them.
    Qt::Alignment alignAttr(const char *name, std::initializer_list<AlignName> names)
    {
        // A missing attribute falls back to the first listed name, so the first entry of each list
        // is its default (left, top).
        const QString value = has(name) ? attr(name) : QLatin1String(names.begin()->name);
        for (const AlignName &n : names)
            if (value == QLatin1String(n.name))
                return n.align;
        // badValue is [[noreturn]], so an unmatched value never falls off the end of this
        // function.
        badValue(name);
    }

    std::unique_ptr<ReportObject> readObject()
    {
        const auto kind = x_.name();
        if (kind == QLatin1String("text")) {
            auto o = std::make_unique<TextObject>();
            readCommon(*o);
            o->font = fontAttrs();
            o->color = colorAttr("color", Qt::black);
            o->hAlign = alignAttr("halign", {{"left", Qt::AlignLeft},
                                             {"center", Qt::AlignHCenter},
                                             {"right", Qt::AlignRight},
                                             {"justify", Qt::AlignJustify}});
            o->vAlign =
                alignAttr("valign", {{"top", Qt::AlignTop}, {"center", Qt::AlignVCenter}, {"bottom", Qt::AlignBottom}});
            o->wordWrap = boolAttr("wrap", true);
            o->rotation = rotationAttr();
            // text() reads the element's character content and consumes its end tag, so the text
            // object must come last and may contain no child elements.
            const QString name = o->name;
            o->text = textTemplate(text(), name);
            return o;
        }
        if (kind == QLatin1String("line") || kind == QLatin1String("rect")) {
            std::unique_ptr<ReportObject> o;
            if (kind == QLatin1String("line"))
                o = std::make_unique<LineObject>();
            else
                o = std::make_unique<RectangleObject>();
            readCommon(*o);
            // Lines and rectangles are defined by attributes alone and must have no child
            // elements.
            skipEmpty();
            return o;
        }
        if (kind == QLatin1String("picture")) {
            auto o = std::make_unique<PictureObject>();
            readCommon(*o);
            const QString fit = has("fit") ? attr("fit") : QStringLiteral("keepAspect");
            static const char *const fits[] = {"stretch", "keepAspect", "center", "none"};
            bool known = false;
            // As with frame styles, the position in fits becomes the Fit value, matching the
            // writer's array.
            for (int i = 0; i < 4; ++i)
                if (fit == QLatin1String(fits[i])) {
                    o->fit = PictureObject::Fit(i);
                    known = true;
                }
            if (!known)
                badValue("fit");
            const QString source = attr("source");
            if (!source.isEmpty())
                o->source = textTemplate(
                    source.contains(QLatin1Char('[')) ? source : QLatin1Char('[') + source + QLatin1Char(']'), o->name);
            // Embedded image data sits as base64 in the element's text.
            const QByteArray data = text().toLatin1();
            if (!data.trimmed().isEmpty()) {
                // simplified() folds line breaks and runs of whitespace into single spaces, which
                // replace() then removes, so wrapped base64 decodes as one block; any other bad
                // character aborts decoding.
                auto decoded = QByteArray::fromBase64Encoding(data.simplified().replace(' ', ""),
                                                              QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    fail(QStringLiteral("obraz obiektu \u201e%1\u201d nie jest poprawnie zakodowany (base64)")
                             .arg(o->name));
                o->embedded = *decoded;
            }
            return o;
        }
        if (kind == QLatin1String("barcode")) {
            auto o = std::make_unique<BarcodeObject>();
            readCommon(*o);
            const QString type = has("type") ? attr("type") : QStringLiteral("code128");
            if (type == QLatin1String("code128"))
                o->symbology = BarcodeObject::Code128;
            else if (type == QLatin1String("ean13"))
                o->symbology = BarcodeObject::Ean13;
            else if (type == QLatin1String("qr"))
                o->symbology = BarcodeObject::QrCode;
            else
                badValue("type");
            // An absent data attribute gives an empty template to parse.
            o->data = textTemplate(attr("data"), o->name);
            o->showText = boolAttr("showText", true);
            // The module width runs from 0.05 to 10 with a default of 0.25; the bar height runs
            // from 0.5 to 1000 with a default of 10.
            o->moduleWidth = mmAttr("module", 0.25, 0.05, 10);
            o->barHeight = mmAttr("barHeight", 10, 0.5, 1000);
            o->rotation = rotationAttr();
            o->font = fontAttrs();
            skipEmpty();
            return o;
        }
        if (kind == QLatin1String("richtext")) {
            auto o = std::make_unique<RichTextObject>();
            readCommon(*o);
            QString source = attr("source");
            // Same bracket wrapping as picture sources, except that an empty source stays empty
            // rather than becoming "[]".
            if (!source.isEmpty() && !source.contains(QLatin1Char('[')))
                source = QLatin1Char('[') + source + QLatin1Char(']');
            o->source = textTemplate(source, o->name);
            skipEmpty();
            return o;
        }
        // Reached for any element name not handled above.
        fail(QStringLiteral("nieznany rodzaj obiektu \u201e%1\u201d").arg(kind));
    }

    // The single cursor shared by every method; each reader expects it on its element's start tag
    // and leaves it on that element's end tag.
    QXmlStreamReader x_;
};

} // namespace

std::unique_ptr<Template> readTemplate(const QByteArray &xml)
{
    // Each call parses with a fresh Reader, so no parser state carries over between documents.
    return Reader(xml).read();
}

} // namespace report
