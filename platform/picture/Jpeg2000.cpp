#include "picture/Jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace picture {

namespace {

const unsigned char kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
const unsigned char kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51}; // SOC then SIZ

// The data OpenJPEG reads from: the whole file in memory.
struct MemorySource {
    const unsigned char *data;
    OPJ_SIZE_T size;
    OPJ_SIZE_T pos = 0;
};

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

OPJ_OFF_T skipBytes(OPJ_OFF_T count, void *user)
{
    auto *src = static_cast<MemorySource *>(user);
    if (count < 0) {
        const OPJ_OFF_T back = std::min<OPJ_OFF_T>(-count, OPJ_OFF_T(src->pos));
        src->pos -= OPJ_SIZE_T(back);
        return -back;
    }
    const OPJ_OFF_T left = OPJ_OFF_T(src->size - std::min(src->pos, src->size));
    const OPJ_OFF_T n = std::min(count, left);
    src->pos += OPJ_SIZE_T(n);
    return n;
}

OPJ_BOOL seekTo(OPJ_OFF_T offset, void *user)
{
    auto *src = static_cast<MemorySource *>(user);
    if (offset < 0 || OPJ_SIZE_T(offset) > src->size)
        return OPJ_FALSE;
    src->pos = OPJ_SIZE_T(offset);
    return OPJ_TRUE;
}

void ignoreMessage(const char *, void *) {}

void keepError(const char *msg, void *user)
{
    auto *text = static_cast<QString *>(user);
    if (text->isEmpty())
        *text = QString::fromUtf8(msg).trimmed();
}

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
    const OPJ_UINT32 cx = std::min<OPJ_UINT32>(x, c.w - 1);
    const OPJ_UINT32 cy = std::min<OPJ_UINT32>(y, c.h - 1);
    qint64 v = c.data[size_t(cy) * c.w + cx];
    if (c.sgnd)
        v += qint64(1) << (c.prec - 1);
    const int maxv = int((qint64(1) << c.prec) - 1);
    v = std::clamp<qint64>(v, 0, maxv);
    return int(c.prec == 8 ? v : (v * 255 + maxv / 2) / maxv);
}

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

} // namespace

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
        setError(error, codecError.isEmpty() ? QStringLiteral("damaged header") : codecError);
        return {};
    }
    const qint64 width = qint64(image->x1) - image->x0;
    const qint64 height = qint64(image->y1) - image->y0;
    if (width <= 0 || height <= 0 || width * height > MaxJpeg2000Pixels || image->numcomps == 0) {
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
        if (!c[i].data || c[i].w == 0 || c[i].h == 0 || c[i].prec < 1 || c[i].prec > 31 || c[i].dx == 0 || c[i].dy == 0) {
            setError(error, QStringLiteral("damaged picture data"));
            return {};
        }
    }
    const OPJ_UINT32 w = c[0].w;
    const OPJ_UINT32 h = c[0].h;
    if (qint64(w) * h > MaxJpeg2000Pixels) {
        setError(error, QStringLiteral("picture too large"));
        return {};
    }
    const bool colour = n >= 3;
    const bool alpha = n == 2 || n >= 4;
    const bool sycc = colour && image->color_space == OPJ_CLRSPC_SYCC;
    QImage out(int(w), int(h), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) {
        setError(error, QStringLiteral("out of memory"));
        return {};
    }
    // Position of a pixel of the first component on the grid of component i.
    auto at = [&](OPJ_UINT32 i, OPJ_UINT32 x, OPJ_UINT32 y, int &v) {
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
            line[x] = qRgba(r, g, b, a);
        }
    }
    return out;
}

} // namespace picture
