/*
 * Lays out a report template as prepared pages, one unit of work per call, and hands each finished
 * page to the sink. Each call to step starts the next template page, places one master-data row
 * with its group headers and footers, or closes the template page. It returns false once all
 * template pages are done. newPage and finishPage open and close physical pages with their
 * overlays, titles, headers and footers, while placeBand flows body bands down columns and breaks
 * pages. When constants_ is set, visibility and whole items of expressions and objects it marks as
 * fixed are computed once and reused.
 */
#include "report/PageBuilder.h"

#include "report/Barcode.h"
#include "report/ReportDataset.h"
#include "report/ReportErrors.h"
#include "report/RunConstants.h"

namespace report {

namespace {
constexpr double Epsilon = 1e-6;

QString objectLabel(const ReportObject &o)
{
    return o.name.isEmpty() ? QStringLiteral("#%1").arg(o.id) : o.name;
}
} // namespace

PageBuilder::PageBuilder(const Template &report, EvalContext &context, DatasetLookup datasets,
                         BlobStore &blobs, PageSink sink)
    : report_(report), context_(context), datasets_(std::move(datasets)), blobs_(blobs), sink_(std::move(sink))
{
}

double PageBuilder::progress() const
{
    if (done_)
        return 1;
    // Without a master dataset, or with an empty one, progress is the share of template pages
    // passed. Otherwise it is rows placed over the record count, e.g. 25 of 100 rows gives 0.25.
    if (!master_ || master_->recordCount() <= 0)
        return pageIndex_ / double(qMax<size_t>(1, report_.pages.size()));
    return qMin(1.0, rowsDone_ / double(master_->recordCount()));
}

bool PageBuilder::visible(const Expression &e, const QString &owner)
{
    // Cached results are keyed by the Expression's address and are kept only for expressions that
    // constants_ marks as fixed. Errors are rethrown with the owner's name and the expression text
    // attached.
    const bool fixed = !e.isEmpty() && constants_ && constants_->expression(e);
    if (fixed) {
        const auto it = fixedVisible_.find(&e);
        if (it != fixedVisible_.end())
            return it->second;
    }
    bool shown = true;
    try {
        shown = e.evaluateBool(context_, true);
    } catch (const ExpressionError &err) {
        throw err.located(owner, e.text());
    }
    if (fixed)
        fixedVisible_.emplace(&e, shown);
    return shown;
}

bool PageBuilder::step()
{
    if (done_)
        return false;
    if (!inPage_) {
        if (pageIndex_ >= report_.pages.size()) {
            done_ = true;
            return false;
        }
        // A hidden template page is skipped inside startTemplatePage without setting inPage_, so
        // the next call moves on to the following page.
        startTemplatePage();
        return true;
    }
    // With no master dataset, or once it is exhausted, the template page is closed; a template
    // page without a master band therefore gets no body rows.
    if (!master_ || master_->eof()) {
        finishTemplatePage();
        return true;
    }

    // One master row: close groups whose condition changed, open new ones, place the row.
    std::vector<QVariant> values;
    values.reserve(groupHeaders_.size());
    for (const Band *h : groupHeaders_) {
        try {
            values.push_back(h->condition.evaluate(context_));
        } catch (const ExpressionError &err) {
            throw err.located(h->name, h->conditionText);
        }
    }
    // changed is the index of the outermost group whose value differs, and every group from there
    // inward is closed and reopened. On the first row it is 0, so every header opens. When nothing
    // differs it stays at the header count, so nothing closes.
    size_t changed = firstRow_ ? 0 : groupHeaders_.size();
    if (!firstRow_) {
        for (size_t i = 0; i < values.size(); ++i) {
            // Values with equal content but different types, such as 1 and 1.0, still count as a
            // change.
            if (values[i] != groupValues_[i] || values[i].typeId() != groupValues_[i].typeId()) {
                changed = i;
                break;
            }
        }
        // Footers close innermost first and pair with headers in reverse order. With two headers
        // and two footers, header 1 closes with footer 0 and header 0 with footer 1. A header
        // without a matching footer closes with no band.
        for (size_t i = groupHeaders_.size(); i-- > changed;)
            if (i < groupFooters_.size())
                placeBand(*groupFooters_[groupFooters_.size() - 1 - i], true);
        bool breakPage = false;
        for (size_t i = changed; i < groupHeaders_.size(); ++i)
            breakPage = breakPage || groupHeaders_[i]->startNewPage;
        // A new page is forced only if body bands already sit on the current one, so a group that
        // starts on a fresh page does not leave an empty page behind.
        if (breakPage && bodyOnPage_)
            newPage();
    }
    for (size_t i = changed; i < groupHeaders_.size(); ++i)
        placeBand(*groupHeaders_[i], true);
    groupValues_ = std::move(values);
    placeBand(*masterBand_, true);
    firstRow_ = false;
    ++rowsDone_;
    // The dataset advances only after the row's bands are placed, so their expressions see the
    // current record.
    master_->next();
    return true;
}

void PageBuilder::startTemplatePage()
{
    tp_ = report_.pages[pageIndex_].get();
    if (!visible(tp_->visible, tp_->name)) {
        ++pageIndex_;
        return;
    }
    inPage_ = true;
    firstOfTemplatePage_ = true;
    firstRow_ = true;
    rowsDone_ = 0;
    groupHeaders_ = tp_->bandsOf(Band::GroupHeader);
    groupFooters_ = tp_->bandsOf(Band::GroupFooter);
    groupValues_.clear();
    const auto masters = tp_->bandsOf(Band::MasterData);
    // Only the first master-data band drives rows; its dataset is opened if needed and rewound to
    // the first record.
    masterBand_ = masters.empty() ? nullptr : masters.front();
    master_ = nullptr;
    if (masterBand_) {
        master_ = datasets_(masterBand_->dataset);
        if (!master_)
            throw ReportError(QStringLiteral("Pasmo \u201e%1\u201d: nieznany zbiór danych \u201e%2\u201d")
                                  .arg(masterBand_->name, masterBand_->dataset));
        if (!master_->isOpen())
            master_->open();
        master_->first();
    }
    newPage();
}

void PageBuilder::finishTemplatePage()
{
    // Open groups get their footers only if at least one row was placed.
    if (master_ && !firstRow_) {
        for (size_t i = groupHeaders_.size(); i-- > 0;)
            if (i < groupFooters_.size())
                placeBand(*groupFooters_[groupFooters_.size() - 1 - i], true);
    }
    finishPage();
    inPage_ = false;
    master_ = nullptr;
    ++pageIndex_;
}

void PageBuilder::newPage()
{
    if (pageOpen_)
        finishPage();
    page_ = PreparedPage();
    page_.templatePage = qint32(pageIndex_);
    pageOpen_ = true;
    bodyOnPage_ = false;
    column_ = 0;
    const QRectF area = tp_->printableRect();
    y_ = area.top();
    // Overlays are placed at the top-left of the printable area without moving y_, so later bands
    // share that space.
    for (const Band *overlay : tp_->bandsOf(Band::Overlay))
        if (visible(overlay->visible, overlay->name))
            addObjects(*overlay, area.topLeft());
    // Report titles appear only on the first physical page of each template page.
    if (firstOfTemplatePage_)
        for (const Band *title : tp_->bandsOf(Band::ReportTitle))
            placeBand(*title, false);
    firstOfTemplatePage_ = false;
    for (const Band *header : tp_->bandsOf(Band::PageHeader))
        placeBand(*header, false);
    columnTop_ = y_;
    // Room for all page footers is reserved whether or not they turn out visible; finishPage
    // stacks them downward from columnBottom_.
    double footer = 0;
    for (const Band *f : tp_->bandsOf(Band::PageFooter))
        footer += f->height;
    columnBottom_ = area.bottom() - footer;
}

void PageBuilder::finishPage()
{
    if (!pageOpen_)
        return;
    const QRectF area = tp_->printableRect();
    double y = columnBottom_;
    for (const Band *footer : tp_->bandsOf(Band::PageFooter)) {
        if (visible(footer->visible, footer->name))
            addObjects(*footer, QPointF(area.left(), y));
        y += footer->height;
    }
    pageOpen_ = false;
    sink_(page_);
    page_ = PreparedPage();
}

void PageBuilder::placeBand(const Band &band, bool flowing)
{
    if (!visible(band.visible, band.name))
        return;
    const QRectF area = tp_->printableRect();
    // Fixed bands such as titles and page headers are placed without a fit check and never move to
    // another column.
    if (!flowing) {
        addObjects(band, QPointF(area.left(), y_));
        y_ += band.height;
        return;
    }
    // A band that does not fit goes to the next column, then to a new page; one that
    // fits nowhere is placed at the top of a fresh column all the same.
    if (y_ + band.height > columnBottom_ + Epsilon && (y_ > columnTop_ + Epsilon || column_ > 0)) {
        // Example: with columnTop_ 100, columnBottom_ 500, y_ 450 and a band 80 high, 530
        // overflows. With two columns and column_ 0 the band moves to column 1 at y 100; otherwise
        // a new page begins. Epsilon absorbs rounding in the sums.
        if (y_ > columnTop_ + Epsilon && column_ + 1 < tp_->columns) {
            ++column_;
            y_ = columnTop_;
        } else {
            newPage();
        }
    }
    const double x = area.left() + column_ * tp_->effectiveColumnWidth();
    addObjects(band, QPointF(x, y_));
    y_ += band.height;
    bodyOnPage_ = true;
}

void PageBuilder::addObjects(const Band &band, QPointF origin)
{
    for (const auto &holder : band.objects) {
        const ReportObject &o = *holder;
        // A fixed object is evaluated once per id, and the result is cached, with a hidden object
        // stored as nullopt. Later placements reuse a copy with only the origin updated.
        if (constants_ && constants_->object(o.id)) {
            auto it = fixedItems_.find(o.id);
            if (it == fixedItems_.end()) {
                PreparedItem item;
                const bool shown = objectItem(o, origin, item);
                it = fixedItems_.emplace(o.id, shown ? std::optional<PreparedItem>(std::move(item)) : std::nullopt)
                         .first;
            }
            if (it->second) {
                page_.items.push_back(*it->second);
                page_.items.back().origin = origin;
            }
            continue;
        }
        PreparedItem item;
        if (objectItem(o, origin, item))
            page_.items.push_back(std::move(item));
    }
}

// Evaluates one object placed at origin; false when it is not shown.
bool PageBuilder::objectItem(const ReportObject &o, QPointF origin, PreparedItem &item)
{
    if (!visible(o.visible, objectLabel(o)))
        return false;
    item.objectId = o.id;
    item.origin = origin;
    // source records which template is being expanded, so an expression error can be located by
    // the object's label and that template's text.
    const TextTemplate *source = nullptr;
    try {
        switch (o.kind()) {
        case ReportObject::Text:
            source = &static_cast<const TextObject &>(o).text;
            item.text = source->expand(context_);
            break;
        case ReportObject::Barcode: {
            const auto &b = static_cast<const BarcodeObject &>(o);
            source = &b.data;
            item.text = source->expand(context_);
            try {
                // The barcode is encoded only to check that the text suits the symbology; the
                // result is discarded, and an error is reported with the object's label.
                encodeBarcode(b.symbology, item.text, b.moduleWidth, b.barHeight, false, 0);
            } catch (const ReportError &err) {
                throw ReportError(QStringLiteral("Obiekt \u201e%1\u201d: %2").arg(objectLabel(o), err.message()));
            }
            break;
        }
        case ReportObject::Picture: {
            const auto &p = static_cast<const PictureObject &>(o);
            source = &p.source;
            if (const Expression *e = p.source.soleExpression()) {
                QString ds, field;
                QByteArray bytes;
                // If the sole expression names a field its dataset has, raw bytes come straight
                // from the dataset, which is opened first if needed. Otherwise the value is
                // evaluated and taken as bytes or as UTF-8 text.
                ReportDataset *dataset = e->isField(&ds, &field) ? datasets_(ds) : nullptr;
                if (dataset && dataset->hasField(field)) {
                    if (!dataset->isOpen())
                        dataset->open();
                    bytes = dataset->bytes(field);
                } else {
                    const QVariant v = e->evaluate(context_);
                    bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                }
                if (!bytes.isEmpty()) {
                    try {
                        item.blob = blobs_.addPicture(bytes);
                    } catch (const ReportError &err) {
                        throw ReportError(
                            QStringLiteral("Obiekt \u201e%1\u201d: %2").arg(objectLabel(o), err.message()));
                    }
                }
            }
            break;
        }
        case ReportObject::RichText: {
            const auto &r = static_cast<const RichTextObject &>(o);
            source = &r.source;
            const QVariant v = r.source.value(context_);
            const QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : valueToText(v).toUtf8();
            if (!bytes.isEmpty())
                item.blob = blobs_.add(bytes);
            break;
        }
        case ReportObject::Line:
        // Lines and rectangles need nothing evaluated beyond visibility; their item carries only
        // id and origin.
        case ReportObject::Rectangle: break;
        }
    } catch (const ExpressionError &err) {
        throw err.located(objectLabel(o), source ? source->source() : QString());
    }
    return true;
}

} // namespace report
