/*
 * Keeps the designer's view of a report engine's template and performs its edits. Pages, bands and
 * objects are reached through ObjectRef indices, checked so a stale reference yields null instead
 * of a crash. Bands are stacked vertically with a caption gap above each, and bandRect, bandAt,
 * objectRect and objectAt all derive positions from that one layout. Each edit calls snapshot()
 * before changing anything, which serialises the whole template into the undo stack and raises the
 * revision a view redraws from. designPage builds a PreparedPage for the page painter, filling
 * barcodes, pictures and rich texts from live data when that works and from samples otherwise.
 */
#include "report/DesignerModel.h"

#include "core/Error.h"
#include "report/Barcode.h"
#include "report/ReportDataset.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"
#include "report/TemplateIO.h"

namespace report {

DesignerModel::DesignerModel(ReportEngine &engine, const DesignerSettings &settings)
    : engine_(engine), settings_(settings)
{}

void DesignerModel::ensurePage()
{
    Template &t = engine_.report();
    // An existing template is left untouched; only an empty one gets a starting page with one
    // report-title band 100 mm high.
    if (!t.pages.empty())
        return;
    auto page = std::make_unique<TemplatePage>();
    page->name = QStringLiteral("Strona1");
    page->paper = settings_.defaultPaper;
    page->landscape = settings_.defaultLandscape;
    page->marginLeft = settings_.defaultLeftMargin;
    page->marginRight = settings_.defaultRightMargin;
    page->marginTop = settings_.defaultTopMargin;
    page->marginBottom = settings_.defaultBottomMargin;
    auto band = std::make_unique<Band>();
    band->type = Band::ReportTitle;
    band->name = QStringLiteral("Tytul");
    band->height = 100;
    page->bands.push_back(std::move(band));
    t.pages.push_back(std::move(page));
}

TemplatePage *DesignerModel::page(int index) const
{
    auto &pages = engine_.report().pages;
    // Any out-of-range index yields null, and band() and object() build on this, so one null check
    // covers the whole reference.
    return index >= 0 && index < int(pages.size()) ? pages[index].get() : nullptr;
}

Band *DesignerModel::band(const ObjectRef &ref) const
{
    TemplatePage *p = page(ref.page);
    return p && ref.band >= 0 && ref.band < int(p->bands.size()) ? p->bands[ref.band].get() : nullptr;
}

ReportObject *DesignerModel::object(const ObjectRef &ref) const
{
    Band *b = band(ref);
    return b && ref.object >= 0 && ref.object < int(b->objects.size()) ? b->objects[ref.object].get() : nullptr;
}

QRectF DesignerModel::bandRect(int pageIndex, int bandIndex) const
{
    TemplatePage *p = page(pageIndex);
    if (!p || bandIndex < 0 || bandIndex >= int(p->bands.size()))
        return {};
    // The top is marginTop plus one caption per band up to this one plus the heights of the
    // earlier bands, e.g. margin 10 with bands of 20 and 30 puts band 1 at 10+5+20+5 = 40.
    double y = p->marginTop;
    for (int i = 0; i <= bandIndex; ++i) {
        y += BandCaptionMm;
        if (i < bandIndex)
            y += p->bands[i]->height;
    }
    return QRectF(p->marginLeft, y, p->effectiveColumnWidth(), p->bands[bandIndex]->height);
}

QRectF DesignerModel::objectRect(const ObjectRef &ref) const
{
    ReportObject *o = object(ref);
    if (!o)
        return {};
    // Object rectangles are kept relative to their band, so the band's top-left is added to get
    // page coordinates.
    return o->rect.translated(bandRect(ref.page, ref.band).topLeft());
}

int DesignerModel::bandAt(int pageIndex, double yMm) const
{
    TemplatePage *p = page(pageIndex);
    if (!p)
        return -1;
    for (int i = 0; i < int(p->bands.size()); ++i) {
        const QRectF r = bandRect(pageIndex, i);
        // Each band also claims the caption strip above it, so the ranges touch without gaps; the
        // last band takes everything below it, and a point above the first caption gives -1.
        if (yMm >= r.top() - BandCaptionMm && yMm < r.bottom() + (i + 1 == int(p->bands.size()) ? 1e9 : 0))
            return i;
    }
    return -1;
}

ObjectRef DesignerModel::objectAt(int pageIndex, QPointF mm) const
{
    TemplatePage *p = page(pageIndex);
    if (!p)
        return {};
    // Walks bands and objects backwards so the one painted last, and therefore on top, is hit
    // first.
    for (int b = int(p->bands.size()) - 1; b >= 0; --b) {
        const auto &objects = p->bands[b]->objects;
        for (int o = int(objects.size()) - 1; o >= 0; --o) {
            ObjectRef ref{pageIndex, b, o};
            // Lines have no area: they are picked within a millimetre.
            if (objectRect(ref).normalized().adjusted(-1, -1, 1, 1).contains(mm))
                return ref;
        }
    }
    return {};
}

ObjectRef DesignerModel::addObject(int pageIndex, int bandIndex, NewKind kind, QRectF rectOnBand)
{
    ObjectRef ref{pageIndex, bandIndex, -1};
    Band *b = band(ref);
    if (!b)
        return {};
    // The snapshot comes after the band check, so an invalid band leaves no undo step.
    snapshot();
    std::unique_ptr<ReportObject> o;
    FontSpec font;
    font.family = settings_.defaultFontFamily;
    // Pixels at 96 per inch become points, e.g. 13 px gives 9.75 pt.
    font.size = settings_.defaultFontPixels * 72.0 / 96.0;
    switch (kind) {
    case NewKind::Text: {
        auto t = std::make_unique<TextObject>();
        t->font = font;
        t->text = TextTemplate::parse(QStringLiteral("Tekst"));
        o = std::move(t);
        break;
    }
    case NewKind::Rectangle: o = std::make_unique<RectangleObject>(); break;
    case NewKind::Line:
        o = std::make_unique<LineObject>();
        rectOnBand.setHeight(0);
        break;
    case NewKind::Barcode: {
        auto c = std::make_unique<BarcodeObject>();
        c->font = font;
        c->font.size = 6;
        c->data = TextTemplate::parse(QStringLiteral("0123456789"));
        c->moduleWidth = 0.33; // reads at 150 dpi
        c->barHeight = 10;
        o = std::move(c);
        break;
    }
    }
    // A name not yet taken on the template: the kind and a number.
    static const char *const prefixes[] = {"Tekst", "Prostokat", "Linia", "Kod"};
    // The prefixes are indexed by the NewKind value, so their order must follow the enumeration.
    const QString prefix = QString::fromLatin1(prefixes[int(kind)]);
    // Every candidate is checked against the objects of all pages, so numbers already in use
    // anywhere are skipped and the lowest free number is taken.
    for (int n = 1;; ++n) {
        const QString candidate = prefix + QString::number(n);
        bool taken = false;
        for (const auto &pg : engine_.report().pages)
            for (const auto &bd : pg->bands)
                for (const auto &ob : bd->objects)
                    taken = taken || ob->name == candidate;
        if (!taken) {
            o->name = candidate;
            break;
        }
    }
    o->rect = rectOnBand;
    b->objects.push_back(std::move(o));
    // index() is called after every change to the object lists, here and in deleteObject, undo and
    // templateReplaced.
    engine_.report().index();
    ref.object = int(b->objects.size()) - 1;
    return ref;
}

void DesignerModel::deleteObject(const ObjectRef &ref)
{
    Band *b = band(ref);
    // object() checks the whole reference, and a valid object implies a valid band.
    if (!object(ref))
        return;
    snapshot();
    // Later objects on the band move down one place, so references to them held elsewhere now
    // point one object further.
    b->objects.erase(b->objects.begin() + ref.object);
    engine_.report().index();
}

void DesignerModel::setObjectRect(const ObjectRef &ref, QRectF rectOnBand)
{
    ReportObject *o = object(ref);
    // An unchanged rectangle returns early, so no undo step is recorded for it.
    if (!o || o->rect == rectOnBand)
        return;
    snapshot();
    o->rect = rectOnBand;
}

QString DesignerModel::objectText(const ObjectRef &ref) const
{
    ReportObject *o = object(ref);
    if (!o)
        return {};
    // Only text, barcode, picture and rich-text objects carry a template text; any other kind
    // gives an empty string.
    switch (o->kind()) {
    case ReportObject::Text: return static_cast<TextObject *>(o)->text.source();
    case ReportObject::Barcode: return static_cast<BarcodeObject *>(o)->data.source();
    case ReportObject::Picture: return static_cast<PictureObject *>(o)->source.source();
    case ReportObject::RichText: return static_cast<RichTextObject *>(o)->source.source();
    default: return {};
    }
}

void DesignerModel::setObjectText(const ObjectRef &ref, const QString &text)
{
    ReportObject *o = object(ref);
    if (!o || objectText(ref) == text)
        return;
    // Parsed before the snapshot: a text that does not parse changes nothing.
    TextTemplate parsed = TextTemplate::parse(text);
    // Kinds without a template text take no snapshot and keep the parsed text unused.
    switch (o->kind()) {
    case ReportObject::Text:
        snapshot();
        static_cast<TextObject *>(o)->text = std::move(parsed);
        break;
    case ReportObject::Barcode:
        snapshot();
        static_cast<BarcodeObject *>(o)->data = std::move(parsed);
        break;
    case ReportObject::Picture:
        snapshot();
        static_cast<PictureObject *>(o)->source = std::move(parsed);
        break;
    case ReportObject::RichText:
        snapshot();
        static_cast<RichTextObject *>(o)->source = std::move(parsed);
        break;
    default: break;
    }
}

void DesignerModel::setObjectName(const ObjectRef &ref, const QString &name)
{
    ReportObject *o = object(ref);
    if (!o || o->name == name)
        return;
    snapshot();
    o->name = name;
}

// Only text and barcode objects carry a font; for other kinds, and for a null object, the font
// edits do nothing.
static FontSpec *fontOf(ReportObject *o)
{
    if (!o)
        return nullptr;
    if (o->kind() == ReportObject::Text)
        return &static_cast<TextObject *>(o)->font;
    if (o->kind() == ReportObject::Barcode)
        return &static_cast<BarcodeObject *>(o)->font;
    return nullptr;
}

void DesignerModel::setFontSize(const ObjectRef &ref, double points)
{
    FontSpec *f = fontOf(object(ref));
    // Sizes of zero or below are ignored, as are sizes fuzzily equal to the current one.
    if (!f || qFuzzyCompare(f->size, points) || points <= 0)
        return;
    snapshot();
    f->size = points;
}

void DesignerModel::setBold(const ObjectRef &ref, bool bold)
{
    FontSpec *f = fontOf(object(ref));
    if (!f || f->bold == bold)
        return;
    snapshot();
    f->bold = bold;
}

void DesignerModel::snapshot()
{
    // The snapshot is the whole template as writeTemplate serialises it, so undo restores
    // everything at once.
    undo_.push_back(writeTemplate(engine_.report()));
    modified_ = true;
    ++revision_;
}

void DesignerModel::templateReplaced()
{
    // A template loaded from outside records no undo step and leaves the modified flag as it was.
    engine_.report().index();
    ++revision_;
}

void DesignerModel::undo()
{
    if (undo_.empty())
        return;
    const QByteArray xml = std::move(undo_.back());
    undo_.pop_back();
    // The file name is read before the reload and set again afterwards, so undoing keeps the
    // template tied to the same file.
    const QString name = engine_.fileName();
    engine_.loadFromData(xml);
    engine_.setFileName(name);
    engine_.report().index();
    // The model stays modified after undo, even when the restored state is the one last saved.
    modified_ = true;
    ++revision_;
}

namespace {

// Values for the designer: the datasets' current rows and the program's variables, as
// far as the engine has them. Closed or empty datasets are not opened or moved.
class DesignContext : public EvalContext {
public:
    explicit DesignContext(ReportEngine &engine) : engine_(engine) {}
    QVariant variable(const QString &name) override { return engine_.variableValue(name); }
    QVariant field(const QString &datasetName, const QString &field) override
    {
        // A missing, closed or finished dataset, or an unknown field, throws instead of opening or
        // moving the dataset, leaving its cursor where the program put it.
        ReportDataset *ds = engine_.dataset(datasetName);
        if (!ds || !ds->isOpen() || ds->eof() || !ds->hasField(field))
            throw ExpressionError(QStringLiteral("brak danych"));
        return ds->value(field);
    }

private:
    ReportEngine &engine_;
};

QString sampleCode(BarcodeObject::Symbology symbology)
{
    switch (symbology) {
    // Twelve digits, so the sample passes encodeBarcode's EAN-13 length and digit checks.
    case BarcodeObject::Ean13: return QStringLiteral("590123412345");
    case BarcodeObject::QrCode: return QStringLiteral("QR 0123456789");
    case BarcodeObject::Code128: break;
    }
    return QStringLiteral("0123456789");
}

} // namespace

PreparedPage DesignerModel::designPage(int pageIndex, BlobStore &blobs) const
{
    PreparedPage out;
    out.templatePage = pageIndex;
    const TemplatePage *p = page(pageIndex);
    if (!p)
        return out;
    DesignContext context(engine_);
    // Whatever the data or the program says, the designer shows the template: a value
    // that cannot be had leaves the sample in its place.
    auto attempt = [](auto &&get) {
        // Any std::exception thrown inside get is turned into false, which the callers use to fall
        // back to their sample.
        try {
            get();
            return true;
        } catch (const std::exception &) {
            return false;
        }
    };
    for (int b = 0; b < int(p->bands.size()); ++b) {
        const QPointF origin = bandRect(pageIndex, b).topLeft();
        for (const auto &holder : p->bands[size_t(b)]->objects) {
            const ReportObject &o = *holder;
            PreparedItem item;
            item.objectId = o.id;
            item.origin = origin;
            switch (o.kind()) {
            case ReportObject::Text: item.text = static_cast<const TextObject &>(o).text.source(); break;
            case ReportObject::Barcode: {
                const auto &c = static_cast<const BarcodeObject &>(o);
                if (!attempt([&] {
                        item.text = c.data.expand(context);
                        // A test encoding without text catches data the symbology rejects; an
                        // empty result is turned into a throw so empty data also falls back to the
                        // sample.
                        if (encodeBarcode(c.symbology, item.text, c.moduleWidth, c.barHeight, false, 0).isEmpty())
                            throw ReportError(QString());
                    }))
                    item.text = sampleCode(c.symbology);
                break;
            }
            case ReportObject::Picture: {
                const auto &pic = static_cast<const PictureObject &>(o);
                attempt([&] {
                    // Only a picture whose source is one expression and nothing else is filled;
                    // otherwise the item gets no blob.
                    const Expression *e = pic.source.soleExpression();
                    if (!e)
                        return;
                    QString ds, field;
                    QByteArray bytes;
                    ReportDataset *dataset = e->isField(&ds, &field) ? engine_.dataset(ds) : nullptr;
                    // A plain field is read as raw bytes straight from an open dataset at a row;
                    // any other expression is evaluated, and only a QByteArray result is used.
                    if (dataset && dataset->isOpen() && !dataset->eof() && dataset->hasField(field)) {
                        bytes = dataset->bytes(field);
                    } else {
                        const QVariant v = e->evaluate(context);
                        bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
                    }
                    if (!bytes.isEmpty())
                        item.blob = blobs.addPicture(bytes);
                });
                break;
            }
            case ReportObject::RichText: {
                const auto &r = static_cast<const RichTextObject &>(o);
                QByteArray bytes;
                if (!attempt([&] {
                        const QVariant v = r.source.value(context);
                        // Bytes are used as they are; any other value is converted to its report
                        // text in UTF-8, and a failure or empty result shows the source text.
                        bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : valueToText(v).toUtf8();
                    })
                    || bytes.isEmpty())
                    bytes = r.source.source().toUtf8();
                item.blob = blobs.add(bytes);
                break;
            }
            case ReportObject::Line:
            case ReportObject::Rectangle: break;
            }
            // Every object gets an item, including lines and rectangles, which need only their id
            // and origin.
            out.items.push_back(std::move(item));
        }
    }
    return out;
}

} // namespace report
