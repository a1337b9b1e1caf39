#pragma once
// Barcodes as drawing primitives: zint encodes the data, the result is a list of dark
// rectangles and text labels in millimetres, painted separately (and checked by tests
// without any painter).
#include "report/Template.h"

#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace report {

struct BarcodeShape {
    QSizeF size;              // mm, before rotation
    std::vector<QRectF> bars; // dark areas, mm from the top left
    struct Label {
        QRectF rect;
        QString text;
    };
    std::vector<Label> labels;
    int modules = 0;          // symbol width in modules

    bool isEmpty() const { return bars.empty(); }
};

// Encodes data; empty data gives an empty shape. Throws ReportError with the encoder's
// message when the data does not fit the symbology (e.g. letters in an EAN-13).
BarcodeShape encodeBarcode(BarcodeObject::Symbology symbology, const QString &data, double moduleWidth,
                           double barHeight, bool showText, double textHeightMm);

// Paints a shape centred in target (mm in the painter's units), rotated by 0/90/180/270.
void paintBarcode(QPainter &painter, const BarcodeShape &shape, const QRectF &target, int rotation,
                  const QFont &font, double unitsPerMm, const QColor &color);

} // namespace report
