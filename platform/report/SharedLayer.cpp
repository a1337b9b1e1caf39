#include "report/SharedLayer.h"

#include "report/ReportErrors.h"

#include <QPagedPaintDevice>
#include <QPainter>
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

QRectF reach_of(const ReportObject &o, QPointF origin)
{
    return reach(o).translated(origin);
}

struct Layer {
    int index = -1;
    std::vector<qint32> objects; // as painted: the layer is used where the band shows the same
    QRectF reach;                // mm, relative to the band
};

} // namespace

bool renderLayeredPages(ReportEngine &engine, QPagedPaintDevice &device, LayerPlan &plan,
                        const ReportEngine::PageProgress &progress)
{
    if (!engine.isPrepared())
        engine.prepare();
    plan = LayerPlan();
    const Template &report = engine.report();
    const RunConstants *constants = engine.runConstants();
    std::unique_ptr<LayerCandidates> candidates;
    if (constants)
        candidates = std::make_unique<LayerCandidates>(report, *constants);
    const auto &objects = report.objects();
    std::map<const Band *, Layer> layers;

    QPainter painter;
    auto startPage = [&](const QPageLayout &layout) {
        device.setPageLayout(layout);
        if (!painter.isActive()) {
            if (!painter.begin(&device))
                throw ReportError(QStringLiteral("Nie można rozpocząć wydruku"));
        } else if (!device.newPage()) {
            throw ReportError(QStringLiteral("Nie można dodać strony wydruku"));
        }
    };

    for (int i = 0; engine.preparePage(i); ++i) {
        const auto page = engine.preparedPage(i);
        const QPageLayout layout = engine.pageLayout(i);
        PreparedPage own;
        own.templatePage = page->templatePage;
        own.items.reserve(page->items.size());
        DevicePage device_page;
        std::vector<QRectF> drawn; // mm on the page: what this page draws itself so far
        std::vector<std::pair<const Layer *, PreparedPage>> newLayers;

        // The items of one band where it landed, in page order.
        size_t at = 0;
        while (at < page->items.size()) {
            const PreparedItem &head = page->items[at];
            const Band *band = candidates ? candidates->bandOf(head.objectId) : nullptr;
            size_t end = at + 1;
            while (end < page->items.size() && page->items[end].origin == head.origin && band
                   && candidates->bandOf(page->items[end].objectId) == band)
                ++end;

            std::vector<qint32> shared;
            QRectF reach;
            for (size_t k = at; band && k < end; ++k)
                if (const QRectF *r = candidates->candidate(page->items[k].objectId)) {
                    shared.push_back(page->items[k].objectId);
                    reach = reach.isNull() ? *r : reach.united(*r);
                }
            const Layer *layer = nullptr;
            if (!shared.empty()) {
                const auto known = layers.find(band);
                const QRectF placed = (known != layers.end() ? known->second.reach : reach).translated(head.origin);
                bool clear = true;
                for (const QRectF &d : drawn)
                    clear = clear && !d.intersects(placed);
                if (clear && known != layers.end() && known->second.objects == shared) {
                    layer = &known->second;
                } else if (clear && known == layers.end()) {
                    Layer &made = layers[band];
                    made.index = plan.layers++;
                    made.objects = shared;
                    made.reach = reach;
                    layer = &made;
                    PreparedPage items;
                    items.templatePage = page->templatePage;
                    for (size_t k = at; k < end; ++k)
                        if (candidates->candidate(page->items[k].objectId)) {
                            items.items.push_back(page->items[k]);
                            items.items.back().origin = QPointF();
                        }
                    newLayers.emplace_back(layer, std::move(items));
                }
            }
            if (layer)
                device_page.placements.push_back(
                    {layer->index, QPointF(head.origin.x() * PointsPerMm, -head.origin.y() * PointsPerMm)});
            for (size_t k = at; k < end; ++k) {
                const PreparedItem &item = page->items[k];
                if (layer && candidates->candidate(item.objectId))
                    continue;
                own.items.push_back(item);
                if (item.objectId >= 0 && item.objectId < int(objects.size()))
                    drawn.push_back(reach_of(*objects[size_t(item.objectId)], item.origin));
            }
            at = end;
        }

        for (auto &[layer, items] : newLayers) {
            startPage(layout);
            engine.paintItems(items, painter);
            DevicePage lp;
            lp.layer = layer->index;
            plan.pages.push_back(std::move(lp));
        }
        startPage(layout);
        engine.paintItems(own, painter);
        plan.pages.push_back(std::move(device_page));
        if (progress && !progress(i, engine.buildProgress())) {
            painter.end();
            return false;
        }
    }
    if (!painter.isActive()) { // a report without pages still gives a (blank) page
        if (!painter.begin(&device))
            throw ReportError(QStringLiteral("Nie można rozpocząć wydruku"));
        plan.pages.emplace_back();
    }
    painter.end();
    return true;
}

} // namespace report
