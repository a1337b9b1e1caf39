/*
 * Decodes a JPEG 2000 file held wholly in memory into a QImage with OpenJPEG. readJpeg2000
 * identifies the kind from the leading bytes. checkCost then finds the codestream and estimates
 * from its SIZ segment what decoding would cost, refusing costly files before OpenJPEG runs. A
 * MemorySource feeds the bytes to an OpenJPEG stream through readBytes, skipBytes and seekTo,
 * while keepError captures the decoder's first error. The decoded components are validated, then
 * sampled per pixel of the first component's grid, scaled to 8 bits, converted from sYCC where
 * flagged and packed into RGB32 or ARGB32.
 */
#include "picture/Jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace picture {

namespace {

// jpeg2000Kind compares the first 12 bytes with this table; a match selects Jp2.
const unsigned char kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
const unsigned char kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51}; // SOC then SIZ

// The data OpenJPEG reads from: the whole file in memory.
struct MemorySource {
    const unsigned char *data;
    OPJ_SIZE_T size;
    // Read offset shared by the three callbacks; none of them ever moves it past size.
    OPJ_SIZE_T pos = 0;
};

// Copies up to count bytes from pos and advances it. At the end it returns (OPJ_SIZE_T)-1,
// OpenJPEG's end-of-stream value, not 0. For example, size 100, pos 90 and count 32 copy 10 bytes;
// the next call returns -1.
OPJ_SIZE_T readBytes(void *buffer, OPJ_SIZE_T count, void *user)
{
    auto *src = static_cast<MemorySource *>(user);
    if (src->pos >= src->size)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T n = std::min(count, src->size - src->pos);
    std::memcpy(buffer, src->data + src->pos, n);
    src->pos += n;
    return n;
}

// Moves pos by count, clamped to the data, and returns the signed distance actually moved. For
// example, pos 5 and count -8 move back 5 and return -5.
OPJ_OFF_T skipBytes(OPJ_OFF_T count, void *user)
{
    auto *src = static_cast<MemorySource *>(user);
    if (count < 0) {
        const OPJ_OFF_T back = std::min<OPJ_OFF_T>(-count, OPJ_OFF_T(src->pos));
        src->pos -= OPJ_SIZE_T(back);
        return -back;
    }
    // The min keeps the unsigned subtraction from wrapping.
    const OPJ_OFF_T left = OPJ_OFF_T(src->size - std::min(src->pos, src->size));
    const OPJ_OFF_T n = std::min(count, left);
    src->pos += OPJ_SIZE_T(n);
    return n;
}

// Absolute positioning; a negative offset or one past the end is refused and pos is kept. An
// offset equal to size is allowed, and the next read then reports end of stream.
OPJ_BOOL seekTo(OPJ_OFF_T offset, void *user)
{
    auto *src = static_cast<MemorySource *>(user);
    if (offset < 0 || OPJ_SIZE_T(offset) > src->size)
        return OPJ_FALSE;
    src->pos = OPJ_SIZE_T(offset);
    return OPJ_TRUE;
}

void ignoreMessage(const char *, void *) {}

// user is readJpeg2000's codecError; only the first message is kept, trimmed.
void keepError(const char *msg, void *user)
{
    auto *text = static_cast<QString *>(user);
    if (text->isEmpty())
        *text = QString::fromUtf8(msg).trimmed();
}

// These deleters let unique_ptr release each OpenJPEG object on every return path.
struct CodecDeleter {
    void operator()(opj_codec_t *c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t *s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t *i) const { opj_image_destroy(i); }
};

// A component's sample as 0..255.
inline int sample8(const opj_image_comp_t &c, OPJ_UINT32 x, OPJ_UINT32 y)
{
    // A coordinate past the grid is clamped to the last column or row, so the caller's mapping may
    // overshoot by rounding; w and h are checked non-zero beforehand.
    const OPJ_UINT32 cx = std::min<OPJ_UINT32>(x, c.w - 1);
    const OPJ_UINT32 cy = std::min<OPJ_UINT32>(y, c.h - 1);
    qint64 v = c.data[size_t(cy) * c.w + cx];
    // A signed sample is lifted by half its range, so -128..127 at 8 bits becomes 0..255.
    if (c.sgnd)
        v += qint64(1) << (c.prec - 1);
    // prec is checked to be 1..31 by the caller, so maxv fits an int.
    const int maxv = int((qint64(1) << c.prec) - 1);
    v = std::clamp<qint64>(v, 0, maxv);
    // Other depths are rescaled with rounding. For example, at prec 12 maxv is 4095, and v 2048
    // gives (522240 + 2047) / 4095 = 128.
    return int(c.prec == 8 ? v : (v * 255 + maxv / 2) / maxv);
}

// This rounds half up and clamps; the sYCC formulas can leave 0..255.
inline int clamp8(double v)
{
    return std::clamp(int(v + 0.5), 0, 255);
}

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Reads big-endian; the caller ensures four bytes are there.
quint32 be32(const unsigned char *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// This rounds up; for the 32-bit values passed here a + b - 1 cannot leave 64 bits.
quint64 ceilDiv(quint64 a, quint64 b)
{
    return (a + b - 1) / b;
}

// a * b + c, false when it leaves 64 bits.
bool mulAdd(quint64 a, quint64 b, quint64 &sum)
{
    quint64 product = 0;
    // sum is the c of the comment above. When either step overflows the result is false and sum
    // must not be used.
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(sum, product, &sum);
}

// Where the codestream starts: at 0 for a raw codestream, in the "jp2c" box of a JP2 file.
// -1 when the boxes are damaged or hold no codestream.
qint64 codestreamOffset(const QByteArray &data, Jpeg2000Kind kind)
{
    // A raw codestream starts at its first byte.
    if (kind == Jpeg2000Kind::Codestream)
        return 0;
    const auto *d = reinterpret_cast<const unsigned char *>(data.constData());
    const quint64 size = quint64(data.size());
    quint64 pos = 0;
    // Each top-level box starts with a 32-bit big-endian length and a 4-byte type.
    while (pos + 8 <= size) {
        quint64 length = be32(d + pos);
        quint64 header = 8;
        // Length 1 means a 64-bit length follows the type, making the header 16 bytes.
        if (length == 1) {
            if (pos + 16 > size)
                return -1;
            length = quint64(be32(d + pos + 8)) << 32 | be32(d + pos + 12);
            header = 16;
        } else if (length == 0) {
            length = size - pos; // the last box runs to the end of the file
        }
        // The type is matched before the length is checked; the offset returned is just past the
        // box header.
        if (std::memcmp(d + pos + 4, "jp2c", 4) == 0)
            return qint64(pos + header);
        // This check also makes pos advance by at least 8 each round. For example, a 20-byte box
        // at 0 moves pos to 20.
        if (length < header || length > size - pos)
            return -1;
        pos += length;
    }
    return -1;
}

// What decoding a codestream will cost, read from its SIZ marker segment before the decoder
// sees the file. Every product is checked: the sizes are 32-bit numbers whose products do
// not fit into 32 bits, nor their sums into 64 without care.
QString checkCost(const QByteArray &data, Jpeg2000Kind kind)
{
    const qint64 at = codestreamOffset(data, kind);
    const auto *d = reinterpret_cast<const unsigned char *>(data.constData());
    // SOC, SIZ marker, Lsiz, Rsiz, eight 32-bit sizes, Csiz.
    if (at < 0 || data.size() - at < 42 || std::memcmp(d + at, kCodestreamStart, 4) != 0)
        return QStringLiteral("damaged header");
    // After SOC, the SIZ marker, Lsiz and Rsiz (2 bytes each), so Csiz is at byte 32 and the
    // component entries at 34.
    const unsigned char *siz = d + at + 8;
    const quint64 x1 = be32(siz), y1 = be32(siz + 4), x0 = be32(siz + 8), y0 = be32(siz + 12);
    const quint64 tileW = be32(siz + 16), tileH = be32(siz + 20), tileX0 = be32(siz + 24), tileY0 = be32(siz + 28);
    const quint64 comps = quint64(siz[32]) << 8 | siz[33];
    // This refuses an empty area, zero tile size, tiling that starts past the image, no
    // components, or data too short for the 3 bytes per component read below.
    if (x0 >= x1 || y0 >= y1 || tileW == 0 || tileH == 0 || tileX0 > x0 || tileY0 > y0 || comps == 0
        || quint64(data.size() - at) < 42 + 3 * comps)
        return QStringLiteral("damaged header");
    const quint64 width = x1 - x0, height = y1 - y0;
    // For example, x1 1000, tileX0 0 and tileW 256 give 4 columns; with 3 rows that is 12 tiles.
    const quint64 tiles = ceilDiv(x1 - tileX0, tileW) * ceilDiv(y1 - tileY0, tileH); // each factor < 2^32
    if (tiles > quint64(MaxJpeg2000Tiles))
        return QStringLiteral("picture of %1 tiles not supported").arg(tiles);

    // The decoded samples (32 bits each, held by the decoder's tiles and by its image), the
    // picture made of them, and the bookkeeping of every tile and component.
    quint64 bytes = 0;
    // For example, 1000 x 800 with one tile and 3 full-size components gives 3,200,000 + 14,336 +
    // 3 × 6,400,000 = 22,414,336 bytes, under the 64 MiB limit.
    bool fits = mulAdd(width, height * 4, bytes) && mulAdd(tiles, 8192 + comps * 2048, bytes);
    for (quint64 i = 0; fits && i < comps; ++i) {
        // These are the component's horizontal and vertical subsampling steps; zero would divide
        // below.
        const unsigned char dx = siz[34 + 3 * i + 1], dy = siz[34 + 3 * i + 2];
        if (dx == 0 || dy == 0)
            return QStringLiteral("damaged header");
        // For example, x0 0, x1 1001 and dx 2 give 501 columns.
        const quint64 w = ceilDiv(x1, dx) - ceilDiv(x0, dx), h = ceilDiv(y1, dy) - ceilDiv(y0, dy);
        quint64 samples = 0;
        fits = mulAdd(w, h, samples) && mulAdd(samples, 8, bytes);
    }
    // An estimate that overflowed counts as too large.
    if (!fits || bytes > quint64(MaxJpeg2000Bytes))
        return QStringLiteral("picture size %1 x %2 not supported").arg(width).arg(height);
    return {};
}

} // namespace

// JP2 is tried first; input too short for either test is None.
Jpeg2000Kind jpeg2000Kind(const QByteArray &head)
{
    if (head.size() >= 12 && std::memcmp(head.constData(), kJp2Signature, 12) == 0)
        return Jpeg2000Kind::Jp2;
    if (head.size() >= 4 && std::memcmp(head.constData(), kCodestreamStart, 4) == 0)
        return Jpeg2000Kind::Codestream;
    return Jpeg2000Kind::None;
}

QImage readJpeg2000(const QByteArray &data, QString *error)
{
    const Jpeg2000Kind kind = jpeg2000Kind(data);
    if (kind == Jpeg2000Kind::None) {
        setError(error, QStringLiteral("not a JPEG 2000 file"));
        return {};
    }

    // The input must fit the same budget as the decoded picture.
    if (data.size() > MaxJpeg2000Bytes) {
        setError(error, QStringLiteral("file too large"));
        return {};
    }
    // This refuses from the header alone, before OpenJPEG allocates anything.
    if (const QString refused = checkCost(data, kind); !refused.isEmpty()) {
        setError(error, refused);
        return {};
    }

    // src is declared before stream so it outlives it; the stream only borrows it, and no free
    // function is given.
    MemorySource src{reinterpret_cast<const unsigned char *>(data.constData()), OPJ_SIZE_T(data.size())};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_decompress(kind == Jpeg2000Kind::Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!stream || !codec) {
        setError(error, QStringLiteral("out of memory"));
        return {};
    }
    opj_stream_set_user_data(stream.get(), &src, nullptr);
    opj_stream_set_user_data_length(stream.get(), src.size);
    opj_stream_set_read_function(stream.get(), readBytes);
    opj_stream_set_skip_function(stream.get(), skipBytes);
    opj_stream_set_seek_function(stream.get(), seekTo);

    QString codecError;
    // The handlers are set before any reading so that header errors also reach codecError.
    opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_error_handler(codec.get(), keepError, &codecError);

    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) {
        setError(error, QStringLiteral("decoder setup failed"));
        return {};
    }

    opj_image_t *raw = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &raw);
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    if (!headerRead || !image) {
        // The decoder's own first error is preferred to a generic one.
        setError(error, codecError.isEmpty() ? QStringLiteral("damaged header") : codecError);
        return {};
    }
    // The decoder read the same header; what it made of it must agree with the check above.
    const qint64 width = qint64(image->x1) - image->x0;
    const qint64 height = qint64(image->y1) - image->y0;
    // The comparison tests width × height × 4 > limit without multiplying; height > 0 is tested
    // first so the division is defined.
    if (width <= 0 || height <= 0 || width > MaxJpeg2000Bytes / 4 / height || image->numcomps == 0) {
        setError(error, QStringLiteral("picture size %1 x %2 not supported").arg(width).arg(height));
        return {};
    }
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
        setError(error, codecError.isEmpty() ? QStringLiteral("damaged picture data") : codecError);
        return {};
    }

    const OPJ_UINT32 n = image->numcomps;
    const opj_image_comp_t *c = image->comps;
    for (OPJ_UINT32 i = 0; i < n; ++i) {
        // Each component needs data, a non-empty grid, a precision sample8 can handle, and
        // non-zero steps for the division in at.
        if (!c[i].data || c[i].w == 0 || c[i].h == 0 || c[i].prec < 1 || c[i].prec > 31 || c[i].dx == 0 || c[i].dy == 0) {
            setError(error, QStringLiteral("damaged picture data"));
            return {};
        }
    }
    // The output takes the first component's grid, and the others are mapped onto it.
    const OPJ_UINT32 w = c[0].w;
    const OPJ_UINT32 h = c[0].h;
    if (quint64(w) * h > quint64(MaxJpeg2000Bytes / 4)) { // both below 2^32: no overflow
        setError(error, QStringLiteral("picture too large"));
        return {};
    }
    // One component is grey, two grey with alpha, three RGB, and four or more RGB with the fourth
    // as alpha; components past four are ignored.
    const bool colour = n >= 3;
    const bool alpha = n == 2 || n >= 4;
    // Only the SYCC colour space is converted; any other space is taken as RGB.
    const bool sycc = colour && image->color_space == OPJ_CLRSPC_SYCC;
    QImage out(int(w), int(h), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A null image here means the pixels could not be allocated.
    if (out.isNull()) {
        setError(error, QStringLiteral("out of memory"));
        return {};
    }
    // Position of a pixel of the first component on the grid of component i.
    auto at = [&](OPJ_UINT32 i, OPJ_UINT32 x, OPJ_UINT32 y, int &v) {
        // For example, with dx 1 for component 0 and 2 for component i, x 7 reads column 3.
        const OPJ_UINT32 cx = OPJ_UINT32(quint64(x) * c[0].dx / c[i].dx);
        const OPJ_UINT32 cy = OPJ_UINT32(quint64(y) * c[0].dy / c[i].dy);
        v = sample8(c[i], cx, cy);
    };
    for (OPJ_UINT32 y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(int(y)));
        for (OPJ_UINT32 x = 0; x < w; ++x) {
            int r, g, b, a = 255;
            at(0, x, y, r);
            if (colour) {
                at(1, x, y, g);
                at(2, x, y, b);
                if (sycc) {
                    // Full-range YCbCr with chroma centred on 128, using the JFIF coefficients.
                    const double Y = r, cb = g - 128.0, cr = b - 128.0;
                    r = clamp8(Y + 1.402 * cr);
                    g = clamp8(Y - 0.344136 * cb - 0.714136 * cr);
                    b = clamp8(Y + 1.772 * cb);
                }
            } else {
                g = b = r;
            }
            if (alpha)
                at(n == 2 ? 1 : 3, x, y, a);
            // ARGB32 is not premultiplied, so colour is stored unscaled beside alpha; RGB32 gets
            // alpha 255.
            line[x] = qRgba(r, g, b, a);
        }
    }
    return out;
}

} // namespace picture
