#pragma once
// The shared form layer of an export. What a band draws identically on every page of a run
// (its run-constant objects) is painted once, on a page of its own, and placed wherever the
// band lands; each page itself is painted with only what changes. The page loop here
// records which device pages are layers and where each page places them, so that the PDF
// finishing pass can turn the layer pages into form objects drawn from every page.
//
// Placing a layer draws its objects before everything else on the page. An object joins
// the layer only where that changes nothing: it must not overlap an object drawn before it
// that changes from page to page (in its band, and on the page where the band lands);
// elsewhere the band's objects are painted with the page as before.
#include "report/ReportEngine.h"

#include <QPointF>
#include <vector>

class QPagedPaintDevice;

namespace report {

struct LayerPlacement {
    int layer = -1;
    QPointF offset; // PDF points from the layer page's origin: x to the right, y upwards
};

// One page handed to the device: a layer (layer >= 0), or a page of the report with the
// layers it places, in drawing order.
struct DevicePage {
    int layer = -1;
    std::vector<LayerPlacement> placements;
};

struct LayerPlan {
    std::vector<DevicePage> pages;
    int layers = 0;
};

// The export's pages with shared layers, through the engine's page loop: every page of
// the report onto the device, building as it goes, preceded by the pages of the layers it
// uses for the first time. False when progress asked to stop.
bool renderLayeredPages(ReportEngine &engine, QPagedPaintDevice &device, LayerPlan &plan,
                        const ReportEngine::PageProgress &progress = {});

} // namespace report
