#include "report/SharedLayer.h"

#include "report/ReportErrors.h"

#include <QRectF>
#include <map>
#include <unordered_map>

namespace report {

namespace {

constexpr double PointsPerMm = 72.0 / 25.4;

// What an object may cover on the page, with its frame and a margin for text and
// antialiasing.
QRectF reach(const ReportObject &o)
{
    const double m = 0.5 + (o.frame.sides || o.kind() == ReportObject::Line ? o.frame.width / 2 : 0);
    return o.rect.normalized().adjusted(-m, -m, m, m);
}

// Which objects of each band may go into its layer.
class LayerCandidates {
public:
    LayerCandidates(const Template &report, const RunConstants &constants)
    {
        for (const auto &page : report.pages) {
            for (const auto &band : page->bands) {
                std::vector<QRectF> changing;
                for (const auto &holder : band->objects) {
                    const ReportObject &o = *holder;
                    if (o.id < 0)
                        continue;
                    bandOf_[o.id] = band.get();
                    const QRectF r = reach(o);
                    bool clear = constants.object(o.id);
                    for (const QRectF &c : changing)
                        clear = clear && !c.intersects(r);
                    if (clear)
                        candidate_[o.id] = r;
                    else
                        changing.push_back(r);
                }
            }
        }
    }
    const Band *bandOf(int id) const
    {
        const auto it = bandOf_.find(id);
        return it == bandOf_.end() ? nullptr : it->second;
    }
    // The object's reach when it may join its band's layer.
    const QRectF *candidate(int id) const
    {
        const auto it = candidate_.find(id);
        return it == candidate_.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<int, const Band *> bandOf_;
    std::unordered_map<int, QRectF> candidate_;
};

struct Layer {
    int index = -1;
    std::vector<qint32> objects; // as painted: the layer is used where the band shows the same
    QRectF reach;                // mm, relative to the band
};

// What one page of the report puts onto the device.
struct PlannedPage {
    PreparedPage own;                                    // what the page paints itself
    DevicePage device;                                   // the layers it places
    std::vector<std::pair<int, PreparedPage>> newLayers; // layers first used here, painted first
};

// Splits each page into what it paints itself and the layers it places, making a layer of
// a band the first time the band lands where its layer may go.
class LayerPlanner {
public:
    LayerPlanner(const Template &report, const RunConstants *constants, LayerPlan &plan)
        : objects_(report.objects()), plan_(plan)
    {
        if (constants)
            candidates_ = std::make_unique<LayerCandidates>(report, *constants);
    }

    PlannedPage plan(const PreparedPage &page)
    {
        PlannedPage out;
        out.own.templatePage = page.templatePage;
        out.own.items.reserve(page.items.size());
        std::vector<QRectF> drawn; // mm on the page: what this page draws itself so far
        // The items of one band where it landed, in page order.
        size_t at = 0;
        while (at < page.items.size()) {
            const PreparedItem &head = page.items[at];
            const Band *band = candidates_ ? candidates_->bandOf(head.objectId) : nullptr;
            size_t end = at + 1;
            while (end < page.items.size() && page.items[end].origin == head.origin && band
                   && candidates_->bandOf(page.items[end].objectId) == band)
                ++end;
            const Layer *layer = band ? layerFor(page, at, end, band, drawn, out) : nullptr;
            if (layer)
                out.device.placements.push_back(
                    {layer->index, QPointF(head.origin.x() * PointsPerMm, -head.origin.y() * PointsPerMm)});
            for (size_t k = at; k < end; ++k) {
                const PreparedItem &item = page.items[k];
                if (layer && candidates_->candidate(item.objectId))
                    continue;
                out.own.items.push_back(item);
                if (item.objectId >= 0 && item.objectId < int(objects_.size()))
                    drawn.push_back(reach(*objects_[size_t(item.objectId)]).translated(item.origin));
            }
            at = end;
        }
        return out;
    }

private:
    // The layer the band's items [at, end) place: the band's layer when it shows the same
    // objects and lands clear of what the page drew before, a new one the first time.
    const Layer *layerFor(const PreparedPage &page, size_t at, size_t end, const Band *band,
                          const std::vector<QRectF> &drawn, PlannedPage &out)
    {
        std::vector<qint32> shared;
        QRectF reach;
        for (size_t k = at; k < end; ++k)
            if (const QRectF *r = candidates_->candidate(page.items[k].objectId)) {
                shared.push_back(page.items[k].objectId);
                reach = reach.isNull() ? *r : reach.united(*r);
            }
        if (shared.empty())
            return nullptr;
        const auto known = layers_.find(band);
        const QRectF placed = (known != layers_.end() ? known->second.reach : reach).translated(page.items[at].origin);
        for (const QRectF &d : drawn)
            if (d.intersects(placed))
                return nullptr;
        if (known != layers_.end())
            return known->second.objects == shared ? &known->second : nullptr;
        Layer &made = layers_[band];
        made.index = plan_.layers++;
        made.objects = shared;
        made.reach = reach;
        PreparedPage items;
        items.templatePage = page.templatePage;
        for (size_t k = at; k < end; ++k)
            if (candidates_->candidate(page.items[k].objectId)) {
                items.items.push_back(page.items[k]);
                items.items.back().origin = QPointF();
            }
        out.newLayers.emplace_back(made.index, std::move(items));
        return &made;
    }

    const std::vector<const ReportObject *> &objects_;
    LayerPlan &plan_;
    std::unique_ptr<LayerCandidates> candidates_;
    std::map<const Band *, Layer> layers_;
};

} // namespace

bool renderLayeredPages(ReportEngine &engine, QPagedPaintDevice &device, LayerPlan &plan,
                        const ReportEngine::PageProgress &progress)
{
    if (!engine.isPrepared())
        engine.prepare();
    plan = LayerPlan();
    LayerPlanner planner(engine.report(), engine.runConstants(), plan);
    const bool done = engine.renderPages(device, progress, [&](int i, const ReportEngine::StartDevicePage &startPage) {
        PlannedPage page = planner.plan(*engine.preparedPage(i));
        const QPageLayout layout = engine.pageLayout(i);
        for (auto &[layer, items] : page.newLayers) {
            engine.paintItems(items, startPage(layout));
            DevicePage lp;
            lp.layer = layer;
            plan.pages.push_back(std::move(lp));
        }
        engine.paintItems(page.own, startPage(layout));
        plan.pages.push_back(std::move(page.device));
    });
    if (done && plan.pages.empty()) // a report without pages gives a blank page
        plan.pages.emplace_back();
    return done;
}

} // namespace report
