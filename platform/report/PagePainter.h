#pragma once
// Draws built pages with QPainter. One draw path serves screen, printer and PDF: the
// painter works in its device's pixels (its logical DPI gives the millimetre scale).
#include "report/Barcode.h"
#include "report/Picture.h"
#include "report/PreparedPages.h"
#include "report/Template.h"

#include <QCache>
#include <QImage>

class QPainter;
class QTextDocument;

namespace report {

class PagePainter {
public:
    PagePainter(const Template &report, const BlobStore &blobs);
    ~PagePainter();

    void paint(const PreparedPage &page, QPainter &painter) const;

private:
    void paintItem(const PreparedItem &item, const ReportObject &o, QPainter &painter, double upm) const;
    void paintText(const TextObject &t, const QString &text, const QRectF &r, QPainter &painter) const;
    void paintPicture(const PictureObject &p, int blob, const QRectF &r, QPainter &painter, double upm) const;
    void paintRichText(int blob, const QRectF &r, QPainter &painter) const;
    void paintFrame(const ReportObject &o, const QRectF &r, QPainter &painter, double upm) const;

    const Template &report_;
    const BlobStore &blobs_;
    mutable QCache<QString, QImage> pictures_; // by source and printed pixels
    mutable QHash<QString, PictureHeader> headers_;
    struct RichEntry;
    mutable QCache<QString, RichEntry> richTexts_;
    mutable QCache<QString, BarcodeShape> barcodes_;
};

// A pen for a frame or line of the given width (mm) and style on a device of upm
// device units per millimetre.
QPen framePen(const Frame &frame, double upm);
QFont makeFont(const FontSpec &spec);

} // namespace report
