#pragma once
// The template designer's model: the template of a report engine as the designer lays it
// out (bands one under the other, each under a caption) and the edits the designer makes
// of it. Every edit first takes a snapshot of the whole template for undo. No widgets:
// the designer window draws what designPage() gives through the page painter that
// preview and print use, and tests drive the model without any window.
#include "report/PreparedPages.h"
#include "report/Template.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

namespace report {

class ReportEngine;

// Distance between the bands of a page in the designer, room for each band's caption.
constexpr double BandCaptionMm = 5;

// Defaults for a new template and where the open dialog starts.
struct DesignerSettings {
    QString defaultPaper = QStringLiteral("A4");
    bool defaultLandscape = false;
    double defaultLeftMargin = 10, defaultRightMargin = 10, defaultTopMargin = 10, defaultBottomMargin = 10; // mm
    QString defaultFontFamily = QStringLiteral("Arial");
    int defaultFontPixels = 13; // character height in pixels (96 per inch)
    QString templatesExt = QStringLiteral("fr3");
    QString openDir;
};

// Where an object sits in the template: page, band and position on the band.
struct ObjectRef {
    int page = -1, band = -1, object = -1;
    bool isValid() const { return object >= 0; }
    bool operator==(const ObjectRef &) const = default;
};

// Edits of the template as the designer makes them. Every edit takes a snapshot of the
// whole template first; undo() puts the last snapshot back.
class DesignerModel {
public:
    DesignerModel(ReportEngine &engine, const DesignerSettings &settings);

    ReportEngine &engine() const { return engine_; }
    const DesignerSettings &settings() const { return settings_; }

    // A template without pages gets one page with one data band, from the defaults.
    void ensurePage();
    TemplatePage *page(int index) const;
    Band *band(const ObjectRef &ref) const;
    ReportObject *object(const ObjectRef &ref) const;
    // The object under a point of a page (mm, page coordinates), topmost first.
    ObjectRef objectAt(int page, QPointF mm) const;
    // Band under a point, and the page-coordinate rectangle of a band or an object.
    int bandAt(int page, double yMm) const;
    QRectF bandRect(int page, int band) const;
    QRectF objectRect(const ObjectRef &ref) const;

    enum class NewKind { Text, Rectangle, Line, Barcode };
    ObjectRef addObject(int page, int band, NewKind kind, QRectF rectOnBand);
    void deleteObject(const ObjectRef &ref);
    void setObjectRect(const ObjectRef &ref, QRectF rectOnBand);
    // Text of a text object, data of a barcode, source of a picture or rich text.
    QString objectText(const ObjectRef &ref) const;
    void setObjectText(const ObjectRef &ref, const QString &text); // ExpressionError when it does not parse
    void setObjectName(const ObjectRef &ref, const QString &name);
    void setFontSize(const ObjectRef &ref, double points);
    void setBold(const ObjectRef &ref, bool bold);

    // Takes a snapshot for undo; the edit functions above call it themselves.
    void snapshot();
    // Goes up with every change of the template (edits, undo); a view redraws from it.
    int revision() const { return revision_; }
    bool canUndo() const { return !undo_.empty(); }
    void undo();
    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }
    // Call after the engine's template was replaced from outside (a file opened).
    void templateReplaced();

    // The objects of a page as the designer shows them, each at its place under its
    // band's caption, ready for the page painter: texts show their text as written
    // (expressions in brackets), barcodes, pictures and rich texts the data of the
    // datasets' current rows where the engine has them, else a sample code, the picture
    // kept in the template or the source text. Visibility conditions are not applied.
    PreparedPage designPage(int page, BlobStore &blobs) const;

private:
    ReportEngine &engine_;
    DesignerSettings settings_;
    std::vector<QByteArray> undo_;
    bool modified_ = false;
    int revision_ = 0;
};

} // namespace report
