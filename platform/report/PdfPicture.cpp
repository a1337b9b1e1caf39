#include "report/PdfPicture.h"

#include "report/PdfReader.h"

#include <QBuffer>
#include <QImage>

namespace report {

namespace {

// The pixels of a deflated picture, rows of rowBytes; false when they cannot be read.
bool inflatePixels(const PdfObject &picture, const QByteArray &data, int components, int rowBytes, QByteArray *pixels)
{
    try {
        *pixels = inflateData(data);
    } catch (const PdfShapeError &) {
        return false;
    }
    const PdfObject &parms = picture.get("DecodeParms");
    if (parms.kind == PdfObject::Null)
        return true;
    if (parms.kind != PdfObject::Dict)
        return false;
    const PdfObject &predictor = parms.get("Predictor");
    if (predictor.kind == PdfObject::Null || predictor.number() == 1)
        return true;
    if (predictor.number() < 10) // the TIFF predictor: left as it is
        return false;
    const auto value = [&](const char *key, int fallback) {
        const PdfObject &v = parms.get(key);
        return v.kind == PdfObject::Number ? int(v.number()) : fallback;
    };
    if (value("Colors", 1) != components || value("BitsPerComponent", 8) != 8
        || value("Columns", 1) * components != rowBytes)
        return false;
    bool ok = false;
    *pixels = unpredictPng(*pixels, components, rowBytes, &ok);
    return ok;
}

} // namespace

bool encodePicture(const PdfObject &picture, const QByteArray &data, int quality, QByteArray *jpeg)
{
    const PdfObject &space = picture.get("ColorSpace");
    const bool rgb = space.isName("DeviceRGB"), gray = space.isName("DeviceGray");
    if (!(rgb || gray) || picture.get("BitsPerComponent").text != "8" || picture.get("Decode").kind != PdfObject::Null)
        return false;
    const PdfObject &filter = picture.get("Filter");
    const PdfObject &single = filter.kind == PdfObject::Array && filter.items.size() == 1 ? filter.items[0] : filter;
    QImage image;
    if (single.isName("DCTDecode")) {
        image = QImage::fromData(data, "JPEG");
    } else {
        const int w = int(picture.get("Width").number()), h = int(picture.get("Height").number());
        const int components = rgb ? 3 : 1;
        if (w <= 0 || h <= 0 || qint64(w) * h * components > (qint64(1) << 30))
            return false;
        QByteArray pixels;
        if (single.isName("FlateDecode")) {
            if (!inflatePixels(picture, data, components, w * components, &pixels))
                return false;
        } else if (filter.kind == PdfObject::Null) {
            pixels = data;
        } else {
            return false;
        }
        if (pixels.size() < qint64(w) * h * components)
            return false;
        image = QImage(reinterpret_cast<const uchar *>(pixels.constData()), w, h, w * components,
                       rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8)
                    .copy();
    }
    if (image.isNull())
        return false;
    QBuffer buffer(jpeg);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "JPEG", quality);
}

} // namespace report
