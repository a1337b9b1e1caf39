#pragma once
// The finishing pass of the PDF export. It rewrites the file QPdfWriter wrote, object by
// object through the file's own structure (PdfReader): the document information, every
// stream compressed, pictures in the encoding they came in, glyphs of one baseline as one text
// run, and, with a layer plan, the shared form layers (layer pages become form objects that
// the other pages draw). Memory stays flat however many pages the file has.
#include <QString>
#include <functional>

class QFile;

namespace report {

struct PdfExportSettings;
struct LayerPlan;

class PdfFinisher {
public:
    // How far the pass is, 0 up to (not reaching) 1; called on the thread that runs the
    // pass, every object or so, a few milliseconds apart at most. False stops the pass.
    using Progress = std::function<bool(double)>;

    // Reads in (open for reading) and writes out (open for writing, empty); shownName
    // names the file in messages.
    PdfFinisher(QFile &in, QFile &out, const QString &shownName, const PdfExportSettings &settings,
                const LayerPlan *plan = nullptr, Progress progress = {});
    // True when out holds the finished file; false when progress stopped the pass (out then
    // holds a part of a file). Throws PdfShapeError when the input has a shape the pass does
    // not handle (out then holds a part of a file), ReportError when out cannot be written.
    bool run();

private:
    QFile &in_;
    QFile &out_;
    QString shown_;
    const PdfExportSettings &settings_;
    const LayerPlan *plan_;
    Progress progress_;
};

} // namespace report
