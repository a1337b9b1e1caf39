/*
 * Paints prepared pages by finding each item's template object by id and drawing it in device
 * units. Millimetres are scaled by the painter device's logical DPI. paint sets the render hints
 * once and hands every item to paintItem. paintItem fills the background, draws by object kind,
 * then draws the frame on top. Decoded pictures, laid-out rich texts and encoded barcodes go into
 * QCaches, each keyed by whatever changes its output, and picture headers go into a hash, so later
 * pages reuse them. The caches are mutable so that painting stays const.
 */
#include "report/PagePainter.h"

#include "core/Error.h"
#include "report/Picture.h"
#include "rtf/Rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPainter>
#include <QPaintDevice>
#include <QTextDocument>

namespace report {

// One cached rich-text layout. The document lives beside the image that serves as its paint
// device, because the layout keeps a pointer to that device.
struct PagePainter::RichEntry {
    QImage device; // gives the layout the target's resolution
    QTextDocument doc;
};

QPen framePen(const Frame &frame, double upm)
{
    // Width is in millimetres and becomes device units. At 600 dpi upm is about 23.6, so a 0.2 mm
    // frame becomes a pen about 4.7 units wide.
    QPen pen(frame.color, qMax(0.0, frame.width * upm));
    switch (frame.style) {
    case Frame::Solid: case Frame::Double: pen.setStyle(Qt::SolidLine); break;
    case Frame::Dash: pen.setStyle(Qt::DashLine); break;
    case Frame::Dot: pen.setStyle(Qt::DotLine); break;
    case Frame::DashDot: pen.setStyle(Qt::DashDotLine); break;
    }
    // Square caps make the separately drawn sides of a solid frame meet at the corners. Flat caps
    // keep dash patterns from growing past their ends.
    pen.setCapStyle(frame.style == Frame::Solid || frame.style == Frame::Double ? Qt::SquareCap : Qt::FlatCap);
    return pen;
}

QFont makeFont(const FontSpec &spec)
{
    QFont f(spec.family);
    f.setPointSizeF(spec.size);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    // Without hinting, glyphs are not snapped to the device's pixel grid, so text sets the same
    // way on screen, printer and PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

PagePainter::PagePainter(const Template &report, const BlobStore &blobs)
    : report_(report), blobs_(blobs), pictures_(64 * 1024 * 1024 / 1024), richTexts_(32), barcodes_(256)
{
}

PagePainter::~PagePainter() = default;

void PagePainter::paint(const PreparedPage &page, QPainter &painter) const
{
    // Device units per millimetre. A 96 dpi screen gives about 3.78.
    const double upm = painter.device()->logicalDpiX() / 25.4;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PreparedItem &item : page.items) {
        // An item whose id has no template object is skipped.
        if (item.objectId < 0 || item.objectId >= int(report_.objects().size()))
            continue;
        paintItem(item, *report_.objects()[size_t(item.objectId)], painter, upm);
    }
    painter.restore();
}

void PagePainter::paintItem(const PreparedItem &item, const ReportObject &o, QPainter &painter, double upm) const
{
    // The object's rectangle in millimetres, moved to where the band placed it, then scaled to
    // device units.
    const QRectF mm = o.rect.translated(item.origin);
    const QRectF r(mm.x() * upm, mm.y() * upm, mm.width() * upm, mm.height() * upm);
    // A line runs from the top-left to the bottom-right corner of its rectangle and gets neither
    // fill nor frame.
    if (o.kind() == ReportObject::Line) {
        painter.setPen(framePen(o.frame, upm));
        painter.drawLine(r.topLeft(), r.bottomRight());
        return;
    }
    if (o.fill.isValid())
        painter.fillRect(r, o.fill);
    switch (o.kind()) {
    case ReportObject::Text:
        paintText(static_cast<const TextObject &>(o), item.text, r, painter);
        break;
    case ReportObject::Picture:
        paintPicture(static_cast<const PictureObject &>(o), item.blob, r, painter, upm);
        break;
    case ReportObject::RichText:
        if (item.blob >= 0)
            paintRichText(item.blob, r, painter);
        break;
    case ReportObject::Barcode: {
        const auto &b = static_cast<const BarcodeObject &>(o);
        // Keyed by object id and the encoded text, joined by a control character, so that id 1
        // with text "23" and id 12 with text "3" get different keys.
        const QString key = QString::number(o.id) + QLatin1Char('\x1f') + item.text;
        BarcodeShape *shape = barcodes_.object(key);
        if (!shape) {
            try {
                shape = new BarcodeShape(encodeBarcode(b.symbology, item.text, b.moduleWidth, b.barHeight,
                                                       b.showText, b.font.size * 25.4 / 72));
            } catch (const core::Error &) {
                shape = new BarcodeShape(); // checked when the page was built; draw nothing
            }
            // A shape that failed to encode is cached too, so it is not encoded again on every
            // page.
            barcodes_.insert(key, shape);
        }
        paintBarcode(painter, *shape, r, b.rotation, makeFont(b.font), upm, Qt::black);
        break;
    }
    case ReportObject::Line:
    case ReportObject::Rectangle:
        break;
    }
    paintFrame(o, r, painter, upm);
}

void PagePainter::paintText(const TextObject &t, const QString &text, const QRectF &r, QPainter &painter) const
{
    if (text.isEmpty())
        return;
    QString shown = text;
    // "\r\n" must be replaced before a lone '\r', or each Windows line end would become two line
    // breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    painter.save();
    painter.setFont(makeFont(t.font));
    painter.setPen(t.color);
    painter.translate(r.center());
    // Painting happens around the rectangle's centre. A positive rotation turns the text
    // counter-clockwise.
    painter.rotate(-t.rotation);
    const bool sideways = t.rotation == 90 || t.rotation == 270;
    const QSizeF size = sideways ? QSizeF(r.height(), r.width()) : r.size();
    const QRectF box(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    int flags = int(t.hAlign | t.vAlign);
    if (t.wordWrap)
        flags |= Qt::TextWordWrap;
    // One device unit of slack stops glyph edges from being shaved at the box border.
    painter.setClipRect(box.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
    painter.drawText(box, flags, shown);
    painter.restore();
}

void PagePainter::paintPicture(const PictureObject &p, int blob, const QRectF &r, QPainter &painter, double upm) const
{
    const QByteArray &bytes = blob >= 0 ? blobs_.get(blob) : p.embedded;
    if (bytes.isEmpty())
        return;
    // Blob numbers and embedded pictures get distinct keys, because embedded keys carry an 'o' and
    // the object id.
    const QString source = blob >= 0 ? QString::number(blob) : QStringLiteral("o%1").arg(p.id);
    auto known = headers_.constFind(source);
    if (known == headers_.constEnd())
        known = headers_.insert(source, readPictureHeader(bytes));
    const PictureHeader &header = known.value();

    // The picture's own size from its resolution (96 dpi when it has none).
    const double dpmX = header.dotsPerMeter.width() > 0 ? header.dotsPerMeter.width() : 96 / 0.0254;
    const double dpmY = header.dotsPerMeter.height() > 0 ? header.dotsPerMeter.height() : 96 / 0.0254;
    // Pixels divided by dots per metre, times 1000, gives millimetres. 960 pixels at 96 dpi gives
    // 254 mm, which is then scaled to device units.
    const QSizeF natural(header.size.width() / dpmX * 1000 * upm, header.size.height() / dpmY * 1000 * upm);
    QRectF target = r;
    switch (p.fit) {
    case PictureObject::Stretch:
        break;
    case PictureObject::KeepAspect: {
        // The picture's pixel proportions are scaled to fit inside the rectangle and centred
        // there.
        QSizeF s = QSizeF(header.size).scaled(r.size(), Qt::KeepAspectRatio);
        target = QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height());
        break;
    }
    case PictureObject::Center:
        target = QRectF(r.center().x() - natural.width() / 2, r.center().y() - natural.height() / 2,
                        natural.width(), natural.height());
        break;
    case PictureObject::None:
        target = QRectF(r.topLeft(), natural);
        break;
    }
    if (target.isEmpty())
        return;

    // Decoded once at the pixels it prints with, whatever the device: the same picture
    // for screen, printer and PDF.
    const QSize pixels = printPixels(header.size, target.size() / upm);
    const QString key = source + QLatin1Char('/') + QString::number(pixels.width()) + QLatin1Char('x')
                        + QString::number(pixels.height());
    std::unique_ptr<QImage> uncached;
    const QImage *image = pictures_.object(key);
    if (!image) {
        uncached = std::make_unique<QImage>(decodePicture(bytes, pixels));
        image = uncached.get();
    }
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    painter.drawImage(target, *image);
    painter.restore();
    // Insertion comes after drawing because QCache deletes an object at once when its cost exceeds
    // the cache. The cost is in KiB, with a minimum of 1.
    if (uncached) // kept when the cache has room; painted either way
        pictures_.insert(key, uncached.release(), int(qMax<qsizetype>(1, image->sizeInBytes() / 1024)));
}

void PagePainter::paintRichText(int blob, const QRectF &r, QPainter &painter) const
{
    const int dpi = painter.device()->logicalDpiX();
    // The layout depends on the wrapping width in device units and on the resolution, so both are
    // part of the key.
    const QString key = QStringLiteral("%1/%2/%3").arg(blob).arg(qRound(r.width())).arg(dpi);
    RichEntry *entry = richTexts_.object(key);
    if (!entry) {
        entry = new RichEntry;
        // A 1x1 image with the target's dots per metre lets the document measure fonts at the
        // device's resolution without painting on it.
        entry->device = QImage(1, 1, QImage::Format_RGB32);
        entry->device.setDotsPerMeterX(qRound(dpi / 0.0254));
        entry->device.setDotsPerMeterY(qRound(painter.device()->logicalDpiY() / 0.0254));
        entry->doc.documentLayout()->setPaintDevice(&entry->device);
        const QByteArray &bytes = blobs_.get(blob);
        rtf::readRtf(bytes, &entry->doc);
        entry->doc.setDocumentMargin(0);
        // Wrapping is done at the object's width in device units, which is why the rounded width
        // is in the key.
        entry->doc.setTextWidth(r.width());
        richTexts_.insert(key, entry);
    }
    // Centre the text block vertically when it is shorter than the object.
    const double h = entry->doc.size().height();
    const double dy = h < r.height() ? (r.height() - h) / 2 : 0;
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    painter.translate(r.left(), r.top() + dy);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    // The clip is given in the translated coordinates, so it starts at -dy to cover the whole
    // object rectangle.
    ctx.clip = QRectF(0, -dy, r.width(), r.height());
    entry->doc.documentLayout()->draw(&painter, ctx);
    painter.restore();
}

void PagePainter::paintFrame(const ReportObject &o, const QRectF &r, QPainter &painter, double upm) const
{
    const int sides = o.frame.sides;
    if (!sides || o.frame.width <= 0)
        return;
    painter.save();
    auto drawSides = [&](const QRectF &box, const QPen &pen) {
        painter.setPen(pen);
        // When all four sides are drawn, one rectangle joins the corners cleanly. NoBrush keeps it
        // from filling over the content.
        if (sides == Frame::All) {
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box);
            return;
        }
        if (sides & Frame::Left) painter.drawLine(box.topLeft(), box.bottomLeft());
        if (sides & Frame::Top) painter.drawLine(box.topLeft(), box.topRight());
        if (sides & Frame::Right) painter.drawLine(box.topRight(), box.bottomRight());
        if (sides & Frame::Bottom) painter.drawLine(box.bottomLeft(), box.bottomRight());
    };
    if (o.frame.style == Frame::Double) {
        Frame thin = o.frame;
        thin.width = o.frame.width / 3;
        const double inset = o.frame.width * upm / 1.5;
        drawSides(r, framePen(thin, upm));
        drawSides(r.adjusted(inset, inset, -inset, -inset), framePen(thin, upm));
    } else {
        drawSides(r, framePen(o.frame, upm));
    }
    painter.restore();
}

} // namespace report
