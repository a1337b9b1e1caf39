#pragma once
// Lays the bands of a template out on pages, one master row at a time, so that pages can
// be handed on (painted, written) while later ones are still to be built.
#include "report/PreparedPages.h"
#include "report/Template.h"

#include <functional>
#include <optional>
#include <unordered_map>

namespace report {

class ReportDataset;
class RunConstants;

class PageBuilder {
public:
    using DatasetLookup = std::function<ReportDataset *(const QString &userName)>;
    using PageSink = std::function<void(const PreparedPage &)>;

    PageBuilder(const Template &report, EvalContext &context, DatasetLookup datasets, BlobStore &blobs,
                PageSink sink);

    // What stays the same for the run: such objects and visibilities are evaluated once
    // and their values reused on every page. Not owned; may be null.
    void setRunConstants(const RunConstants *constants) { constants_ = constants; }

    // Does one step of work (one master row, or one page without data). Returns false
    // once the whole report is built. Errors of expressions name the object.
    bool step();
    bool isDone() const { return done_; }
    // Share of the master rows placed so far, 0..1 (1 when unknown or done).
    double progress() const;

private:
    void startTemplatePage();
    void newPage();
    void finishPage();
    void finishTemplatePage();
    void placeBand(const Band &band, bool flowing);
    void addObjects(const Band &band, QPointF origin);
    bool visible(const Expression &e, const QString &owner);
    bool objectItem(const ReportObject &o, QPointF origin, PreparedItem &item);

    const Template &report_;
    EvalContext &context_;
    DatasetLookup datasets_;
    BlobStore &blobs_;
    PageSink sink_;
    const RunConstants *constants_ = nullptr;
    // Run constants evaluated so far: visibilities by expression, object items by id
    // (empty optional: the object is not shown).
    std::unordered_map<const Expression *, bool> fixedVisible_;
    std::unordered_map<int, std::optional<PreparedItem>> fixedItems_;

    size_t pageIndex_ = 0;
    bool done_ = false;
    bool inPage_ = false;         // a template page is being laid out
    const TemplatePage *tp_ = nullptr;
    ReportDataset *master_ = nullptr;
    const Band *masterBand_ = nullptr;
    std::vector<const Band *> groupHeaders_, groupFooters_;
    std::vector<QVariant> groupValues_;
    bool firstRow_ = true;
    int rowsDone_ = 0;

    PreparedPage page_;
    bool pageOpen_ = false;
    bool firstOfTemplatePage_ = true;
    bool bodyOnPage_ = false;
    int column_ = 0;
    double y_ = 0, columnTop_ = 0, columnBottom_ = 0;
};

} // namespace report
