/*
 * Reads picture headers and decodes pictures, either with its own reader for uncompressed BMP or,
 * when that reader declines, with QImageReader. For a BMP, parse() takes the geometry, palette and
 * channel masks from the header. scaled() then walks the file's rows once, adding each pixel into
 * a per-column sum for the target row it falls in, and writes a target row whenever the target row
 * changes. The QImageReader path scales through the reader and raises Qt's allocation limit for
 * that single read only when the picture needs it and stays under MaxDecodeMb. printPixels gives
 * the pixel size those decoders are asked for.
 */
#include "report/Picture.h"

#include "report/ReportErrors.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <bit>
#include <cmath>
#include <vector>

namespace report {

namespace {

// Qt's readers refuse pictures over their allocation limit; the program lifts it for one
// read up to this many megabytes (16,384 pixels a side), and no further.
constexpr qint64 MaxDecodeMb = 1024;

// Every unreadable picture ends in this one ReportError.
[[noreturn]] void unreadable()
{
    throw ReportError(QStringLiteral("Nie można odczytać obrazu: nieznany format albo uszkodzony plik obrazu"));
}

// Reads four little-endian bytes at the offset; callers check the array's size first.
quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
qint32 s32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<qint32>(b.constData() + at);
}
quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// An uncompressed BMP as the provider editor and most programs write it: 1, 4, 8, 24 or
// 32 bits a pixel, bottom-up or top-down, with or without bit-field masks.
struct Bmp {
    // Width and height are positive once parse() succeeds, whatever the sign of the height field.
    int width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    // pixels is the file offset of the first pixel row; stride is a row's length in bytes, padded
    // to four.
    qsizetype pixels = 0, stride = 0;
    // Pixels per metre from the header; they may be zero when the file does not say.
    QSizeF dpm;
    std::vector<QRgb> palette;
    // These defaults read a plain 32-bit pixel, stored as B, G, R, X bytes, when the file gives no
    // masks.
    quint32 masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0}; // r, g, b, a
    bool alpha = false;

    // False when the bytes are no BMP this reader handles (Qt's reader then tries).
    bool parse(const QByteArray &b)
    {
        // 54 bytes is the 14-byte file header plus the smallest, 40-byte info header.
        if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
            return false;
        const quint32 headerSize = u32(b, 14);
        if (headerSize < 40 || 14 + qsizetype(headerSize) > b.size())
            return false;
        // The height's sign says top-down; -2^31 has no positive counterpart in 32 bits.
        const qint64 w = s32(b, 18), h = s32(b, 22);
        topDown = h < 0;
        bits = u16(b, 28);
        const quint32 compression = u32(b, 30);
        dpm = QSizeF(s32(b, 38), s32(b, 42));
        // The dimensions are checked on 64-bit values before they are narrowed to int.
        if (w <= 0 || h == 0 || w > 65535 || qAbs(h) > 65535)
            return false;
        width = int(w);
        height = int(qAbs(h));
        // after is where the palette, or masks that follow the header, begin.
        qsizetype after = 14 + headerSize;
        // Compressions 3 and 6 are the bit-field forms, 6 with an alpha mask; bit fields are read
        // only for 32-bit pixels.
        if (compression == 3 || compression == 6) { // bit fields
            if (bits != 32)
                return false;
            // A header of 52 bytes or more holds the masks itself, at 14 + 40. A shorter one is
            // followed by them, and after is moved past them.
            const qsizetype at = headerSize >= 52 ? 54 : after;
            const bool alphaMask = headerSize >= 56 || compression == 6;
            if (at + (alphaMask ? 16 : 12) > b.size())
                return false;
            for (int i = 0; i < 3; ++i)
                masks[i] = u32(b, at + 4 * i);
            masks[3] = alphaMask ? u32(b, at + 12) : 0;
            if (headerSize < 52)
                after += compression == 6 ? 16 : 12;
            // A picture with an empty colour mask is refused.
            for (int i = 0; i < 3; ++i)
                if (!masks[i])
                    return false;
            alpha = masks[3] != 0;
        } else if (compression != 0) {
            return false;
        }
        if (bits <= 8) {
            if (bits != 1 && bits != 4 && bits != 8)
                return false;
            const quint32 used = u32(b, 46);
            // A used-colour count of 0 means 2^bits entries: 16 for 4 bits. A larger count is
            // clamped to 256.
            const qsizetype count = used ? qMin<qsizetype>(used, 256) : qsizetype(1) << bits;
            if (after + 4 * count > b.size())
                return false;
            // Palette entries are stored as B, G, R and one unused byte.
            for (qsizetype i = 0; i < count; ++i)
                palette.push_back(
                    qRgb(uchar(b[after + 4 * i + 2]), uchar(b[after + 4 * i + 1]), uchar(b[after + 4 * i])));
        } else if (bits != 24 && bits != 32) {
            return false;
        }
        pixels = u32(b, 10);
        // For a row of 3 pixels at 24 bits: (72 + 31) / 32 = 3 words, so 12 bytes.
        stride = ((qsizetype(width) * bits + 31) / 32) * 4;
        // A BMP whose pixels run past the data throws rather than returning false, so Qt's reader
        // is not tried on it.
        if (pixels <= 0 || pixels + stride * height > b.size())
            unreadable(); // a BMP cut short
        return true;
    }

    static uint channel(quint32 value, quint32 mask)
    {
        // The masked value is scaled to 0–255. For mask 0x7c00: shift 10, max 31, so a value of 31
        // gives 255.
        const int shift = std::countr_zero(mask);
        const quint32 max = mask >> shift;
        return max ? ((value & mask) >> shift) * 255 / max : 0;
    }

    // Area average of the source pixels that fall on each pixel of the result; one source
    // row in hand at a time.
    QImage scaled(const QByteArray &b, QSize target) const
    {
        QImage out(target, QImage::Format_ARGB32_Premultiplied);
        if (out.isNull())
            throw ReportError(QStringLiteral("Brak pamięci na obraz"));
        const int tw = target.width(), th = target.height();
        // Maps each source column to a target column: with 1000 source and 300 target columns,
        // column 999 goes to 299.
        std::vector<int> column(size_t(width), 0);
        for (int x = 0; x < width; ++x)
            column[size_t(x)] = int(qint64(x) * tw / width);
        struct Sum {
            // The colour sums are weighted by alpha, so the averages come out premultiplied, as
            // the image format needs.
            quint64 a = 0, r = 0, g = 0, b = 0, n = 0;
        };
        std::vector<Sum> sums(static_cast<size_t>(tw));
        // The target row whose sums are being gathered; -1 before the first.
        int current = -1;
        auto flush = [&] {
            if (current < 0)
                return;
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(current));
            for (int x = 0; x < tw; ++x) {
                Sum &s = sums[size_t(x)];
                const quint64 n = qMax<quint64>(1, s.n);
                // One pixel of r 200 and a 128 gives 200·128/1/255 = 100, its premultiplied red. A
                // target column that gets no pixels is written as zero.
                line[x] = qRgba(int(s.r / n / 255), int(s.g / n / 255), int(s.b / n / 255), int(s.a / n));
                s = Sum();
            }
        };
        const uchar *data = reinterpret_cast<const uchar *>(b.constData()) + pixels;
        for (int row = 0; row < height; ++row) {
            const int y = topDown ? row : height - 1 - row; // picture row of this file row
            // Source rows are visited in file order, which is bottom-up unless topDown. Either
            // way, the rows of one target row come together, so each target row is flushed once.
            const int ty = int(qint64(y) * th / height);
            if (ty != current) {
                flush();
                current = ty;
            }
            const uchar *p = data + stride * row;
            for (int x = 0; x < width; ++x) {
                uint r, g, bl, a = 255;
                if (bits == 24) {
                    bl = p[3 * x];
                    g = p[3 * x + 1];
                    r = p[3 * x + 2];
                } else if (bits == 32) {
                    const quint32 v = qFromLittleEndian<quint32>(p + 4 * x);
                    r = channel(v, masks[0]);
                    g = channel(v, masks[1]);
                    bl = channel(v, masks[2]);
                    if (alpha)
                        a = channel(v, masks[3]);
                } else {
                    // Palette indices are packed from the high bits. At 4 bits, x = 3 reads the
                    // low nibble of byte 1: perByte 2, shift 0.
                    const int perByte = 8 / bits;
                    const int shift = 8 - bits * (x % perByte + 1);
                    const uint index = (p[x / perByte] >> shift) & ((1u << bits) - 1);
                    // An index beyond the palette reads as black.
                    const QRgb c = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                    r = uint(qRed(c));
                    g = uint(qGreen(c));
                    bl = uint(qBlue(c));
                }
                Sum &s = sums[size_t(column[size_t(x)])];
                s.a += a;
                s.r += r * a;
                s.g += g * a;
                s.b += bl * a;
                ++s.n;
            }
        }
        flush();
        return out;
    }
};

} // namespace

PictureHeader readPictureHeader(const QByteArray &bytes)
{
    Bmp bmp;
    if (bmp.parse(bytes))
        return {QSize(bmp.width, bmp.height), bmp.dpm};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        unreadable();
    return {size, QSizeF()};
}

QImage decodePicture(const QByteArray &bytes, const QSize &size)
{
    Bmp bmp;
    if (bmp.parse(bytes)) {
        QSize target(bmp.width, bmp.height);
        // boundedTo takes the smaller value on each side on its own, so the picture is only ever
        // shrunk, never enlarged.
        if (size.isValid() && !size.isEmpty())
            target = target.boundedTo(size);
        QImage image = bmp.scaled(bytes, target);
        if (bmp.dpm.width() > 0 && bmp.dpm.height() > 0) {
            // The density follows the scale so the printed size stays the same: 3780 dots per
            // metre at 1000 pixels becomes 1890 at 500.
            image.setDotsPerMeterX(qRound(bmp.dpm.width() * target.width() / bmp.width));
            image.setDotsPerMeterY(qRound(bmp.dpm.height() * target.height() / bmp.height));
        }
        return image;
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize source = reader.size();
    if (!source.isValid() || source.isEmpty())
        unreadable();
    // The reader is asked to scale only when the requested size is smaller on some side.
    if (size.isValid() && !size.isEmpty() && (size.width() < source.width() || size.height() < source.height()))
        reader.setScaledSize(source.boundedTo(size));
    // A picture over Qt's limit is decoded all the same when it stays under ours; the
    // limit is put back at once.
    const int limit = QImageReader::allocationLimit();
    // The estimate counts four bytes for each source pixel, rounded up: 8000 × 6000 gives 183 + 1
    // = 184 MB.
    const qint64 needMb = qint64(source.width()) * source.height() * 4 / (1024 * 1024) + 1;
    if (needMb > MaxDecodeMb)
        throw ReportError(QStringLiteral("Obraz o wymiarach %1 \u00d7 %2 pikseli jest zbyt duży do wydruku")
                              .arg(source.width())
                              .arg(source.height()));
    // A limit of 0 means Qt sets none, and a picture already under the limit leaves it alone.
    if (limit > 0 && needMb > limit)
        QImageReader::setAllocationLimit(int(needMb));
    QImage image = reader.read();
    QImageReader::setAllocationLimit(limit);
    if (image.isNull())
        unreadable();
    return image;
}

QSize printPixels(const QSize &source, const QSizeF &sizeMm)
{
    // For example, 50 mm at 600 dpi is 1181.1 pixels, so 1182. Subtracting 1e-6 keeps exact values
    // from rounding up: 25.4 mm gives 600, not 601.
    const auto pixels = [](double mm) { return qMax(1, int(std::ceil(mm / 25.4 * PictureMaxDpi - 1e-6))); };
    return QSize(qMin(source.width(), pixels(sizeMm.width())), qMin(source.height(), pixels(sizeMm.height())));
}

} // namespace report
