/*
 * Turns report data into barcode geometry with zint and paints that geometry with a QPainter.
 * encodeBarcode validates the input, has zint build the symbol, and walks its module grid row by
 * row, merging runs of dark modules into millimetre rectangles. It adds a label strip under linear
 * codes when text is wanted. paintBarcode only reads the finished BarcodeShape, so encoding and
 * painting need no shared state and the shape can be checked without a painter.
 */
#include "report/Barcode.h"

#include "report/ReportErrors.h"

#include <QFont>
#include <QPainter>
#include <memory>
#include <zint.h>

namespace report {

namespace {

// Lets unique_ptr free the zint symbol with ZBarcode_Delete on every path out of encodeBarcode,
// including the throws after creation.
struct SymbolDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};
using SymbolPtr = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Reads one module of zint's packed grid: bit column&7 of byte column>>3, so column 10 is bit 2 of
// byte 1.
bool moduleSet(const zint_symbol *s, int row, int column)
{
    return (s->encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

} // namespace

BarcodeShape encodeBarcode(BarcodeObject::Symbology symbology, const QString &data, double moduleWidth,
                           double barHeight, bool showText, double textHeightMm)
{
    BarcodeShape shape;
    // Empty data returns a shape with no bars, which isEmpty() reports and paintBarcode skips.
    if (data.isEmpty())
        return shape;
    SymbolPtr symbol(ZBarcode_Create());
    if (!symbol)
        throw ReportError(QStringLiteral("Brak pamięci na kod kreskowy"));
    switch (symbology) {
    case BarcodeObject::Code128: symbol->symbology = BARCODE_CODE128; break;
    case BarcodeObject::Ean13: symbol->symbology = BARCODE_EANX; break;
    case BarcodeObject::QrCode: symbol->symbology = BARCODE_QRCODE; break;
    }
    symbol->input_mode = UNICODE_MODE;
    const QByteArray utf8 = data.toUtf8();
    // The characters are plain char, so UTF-8 bytes above 0x7F are negative and fail the digit
    // test as well.
    if (symbology == BarcodeObject::Ean13) {
        for (char c : utf8)
            if (c < '0' || c > '9')
                throw ReportError(QStringLiteral("Kod EAN-13 przyjmuje tylko cyfry: \u201e%1\u201d").arg(data));
        if (utf8.size() != 12 && utf8.size() != 13)
            throw ReportError(QStringLiteral("Kod EAN-13 wymaga 12 lub 13 cyfr: \u201e%1\u201d").arg(data));
    }
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()),
                                   int(utf8.size()));
    // Return codes below ZINT_ERROR are warnings and still give a usable symbol.
    if (rc >= ZINT_ERROR)
        throw ReportError(QStringLiteral("Nie można zakodować \u201e%1\u201d w kodzie kreskowym: %2")
                              .arg(data, QString::fromLatin1(symbol->errtxt)));

    const int rows = symbol->rows;
    const int width = symbol->width;
    shape.modules = width;
    const bool matrix = symbology == BarcodeObject::QrCode;
    // QR modules are square, so a row is one module high; a linear code splits barHeight over its
    // rows, e.g. 10 mm over 1 row gives one 10 mm row.
    const double rowHeight = matrix ? moduleWidth : barHeight / qMax(1, rows);
    for (int r = 0; r < rows; ++r) {
        // Each run of set modules becomes one rectangle, e.g. modules 0110 give one bar at x = 1
        // module, 2 modules wide.
        int c = 0;
        while (c < width) {
            if (!moduleSet(symbol.get(), r, c)) {
                ++c;
                continue;
            }
            int end = c;
            while (end < width && moduleSet(symbol.get(), r, end))
                ++end;
            shape.bars.emplace_back(c * moduleWidth, r * rowHeight, (end - c) * moduleWidth, rowHeight);
            c = end;
        }
    }
    double height = rows * rowHeight;
    if (showText && !matrix) {
        QString text = data;
        if (symbology == BarcodeObject::Ean13)
            text = QString::fromUtf8(reinterpret_cast<const char *>(symbol->text));
        // The label strip is a quarter taller than the text, e.g. 2 mm text gets a 2.5 mm strip
        // under the bars.
        const double labelHeight = textHeightMm * 1.25;
        shape.labels.push_back({QRectF(0, height, width * moduleWidth, labelHeight), text});
        height += labelHeight;
    }
    shape.size = QSizeF(width * moduleWidth, height);
    return shape;
}

void paintBarcode(QPainter &painter, const BarcodeShape &shape, const QRectF &target, int rotation,
                  const QFont &font, double unitsPerMm, const QColor &color)
{
    if (shape.isEmpty())
        return;
    painter.save();
    // Transforms apply in reverse order to the drawing: shape coordinates are shifted so the
    // shape's centre is at the origin, scaled from mm to painter units, rotated, then moved to the
    // target's centre.
    painter.translate(target.center());
    // Qt rotates clockwise with y pointing down, so the negative angle turns the barcode
    // anticlockwise.
    painter.rotate(-rotation);
    const bool sideways = rotation == 90 || rotation == 270;
    Q_UNUSED(sideways);
    painter.scale(unitsPerMm, unitsPerMm);
    painter.translate(-shape.size.width() / 2, -shape.size.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const QRectF &bar : shape.bars)
        painter.drawRect(bar);
    if (!shape.labels.empty()) {
        painter.setPen(color);
        // Text is laid out in the painter's own units so that font metrics stay sane.
        painter.scale(1 / unitsPerMm, 1 / unitsPerMm);
        painter.setFont(font);
        for (const auto &label : shape.labels) {
            // After scaling back, label rectangles are in painter units and must be multiplied by
            // unitsPerMm to sit under the bars.
            const QRectF r(label.rect.x() * unitsPerMm, label.rect.y() * unitsPerMm,
                           label.rect.width() * unitsPerMm, label.rect.height() * unitsPerMm);
            painter.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip, label.text);
        }
    }
    painter.restore();
}

} // namespace report
