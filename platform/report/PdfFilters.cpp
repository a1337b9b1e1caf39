/*
 * Runs whole stream bodies through zlib and undoes PNG row predictors. While a PdfCodecs lives on
 * a thread, the thread-local holder count is positive. In that case one inflate state and one
 * deflate state are created on first use, reset for each stream and kept. Otherwise each call
 * creates and ends a state of its own. Damaged deflate data is reported through pdfMalformed.
 */
#include "report/PdfFilters.h"

#include "report/PdfParser.h"

#include <cstdlib>
#include <memory>

#include <zlib.h>

namespace report {

namespace {

// A stream's data passed through zlib; while a pass holds PdfCodecs, one state of each
// kind serves every stream of its thread.
class Zlib {
public:
    static QByteArray inflate(const QByteArray &data) { return use(inflater(), false, data); }
    static QByteArray deflate(const QByteArray &data) { return use(deflater(), true, data); }
    // depth is the holder count after a PdfCodecs has gone. Only at zero are the kept states
    // freed.
    static void release(int depth)
    {
        if (depth == 0) {
            inflater().reset();
            deflater().reset();
        }
    }

    // Each state is ended by the zlib call that matches the way it was initialised.
    ~Zlib() { deflating_ ? deflateEnd(&z_) : inflateEnd(&z_); }
    Zlib(const Zlib &) = delete;
    Zlib &operator=(const Zlib &) = delete;

    static thread_local int holders;

private:
    static std::unique_ptr<Zlib> &inflater()
    {
        thread_local std::unique_ptr<Zlib> z;
        return z;
    }
    static std::unique_ptr<Zlib> &deflater()
    {
        thread_local std::unique_ptr<Zlib> z;
        return z;
    }
    // Runs the kept state, or (without a holder) one for this stream only.
    static QByteArray use(std::unique_ptr<Zlib> &kept, bool deflating, const QByteArray &data)
    {
        if (holders > 0) {
            if (!kept)
                kept.reset(new Zlib(deflating));
            return kept->run(data, deflating);
        }
        Zlib once(deflating);
        return once.run(data, deflating);
    }

    explicit Zlib(bool deflating) : deflating_(deflating)
    {
        // Level 6 is a balance between speed and size.
        const int rc = deflating ? deflateInit(&z_, 6) : inflateInit(&z_);
        if (rc != Z_OK)
            throw ReportError(QStringLiteral("Nie można przygotować kompresji PDF"));
    }

    QByteArray run(const QByteArray &data, bool deflating)
    {
        // A reset state starts each stream fresh, so one kept state can serve stream after stream.
        deflating ? deflateReset(&z_) : inflateReset(&z_);
        QByteArray out;
        // deflateBound gives room for the whole compressed output in one pass. For inflating, four
        // times the input plus 4 KiB is a first guess that doubles as needed.
        out.resize(deflating ? qsizetype(deflateBound(&z_, uLong(data.size()))) : 4 * data.size() + 4096);
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        z_.avail_in = uInt(data.size());
        qsizetype done = 0;
        for (;;) {
            // The output pointer is recomputed from done on each turn, because the resize below
            // may move the buffer.
            z_.next_out = reinterpret_cast<Bytef *>(out.data() + done);
            z_.avail_out = uInt(out.size() - done);
            const int rc = deflating ? ::deflate(&z_, Z_FINISH) : ::inflate(&z_, Z_NO_FLUSH);
            done = out.size() - qsizetype(z_.avail_out);
            if (rc == Z_STREAM_END)
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                pdfMalformed(QStringLiteral("uszkodzony strumień"));
            // A full buffer is doubled and the loop goes on.
            if (z_.avail_out == 0)
                out.resize(out.size() * 2);
            else if (!deflating && z_.avail_in == 0)
                break; // a stream without its end marker: take what it holds
            else
                pdfMalformed(QStringLiteral("uszkodzony strumień"));
        }
        out.truncate(done);
        // The buffer was sized for the worst case (a deflated stream rarely needs a tenth of
        // it); a stream kept until it is written holds only its bytes.
        out.squeeze();
        return out;
    }

    z_stream z_{};
    bool deflating_;
};

thread_local int Zlib::holders = 0;

} // namespace

PdfCodecs::PdfCodecs()
{
    ++Zlib::holders;
}

PdfCodecs::~PdfCodecs()
{
    Zlib::release(--Zlib::holders);
}

QByteArray inflateData(const QByteArray &data)
{
    return Zlib::inflate(data);
}

QByteArray deflateData(const QByteArray &data)
{
    return Zlib::deflate(data);
}

QByteArray unpredictPng(const QByteArray &data, int bytesPerPixel, int rowBytes, bool *ok)
{
    *ok = false;
    // The data must be whole rows, each of rowBytes plus one filter byte. With 3-byte rows, 8
    // bytes is rejected.
    if (bytesPerPixel <= 0 || rowBytes <= 0 || data.size() % (rowBytes + 1))
        return {};
    QByteArray plain;
    plain.reserve(data.size() / (rowBytes + 1) * rowBytes);
    // Above the first row is a row of zeros, as PNG specifies.
    QByteArray prior(rowBytes, '\0');
    QByteArray line;
    for (qsizetype at = 0; at < data.size(); at += rowBytes + 1) {
        const char type = data[at];
        line = data.mid(at + 1, rowBytes);
        for (int i = 0; i < rowBytes; ++i) {
            // Bytes before the first whole pixel have no left or corner neighbour and count as 0.
            const int left = i >= bytesPerPixel ? uchar(line[i - bytesPerPixel]) : 0, up = uchar(prior[i]),
                      corner = i >= bytesPerPixel ? uchar(prior[i - bytesPerPixel]) : 0;
            int add = 0;
            if (type == 1) {
                add = left;
            } else if (type == 2) {
                add = up;
            } else if (type == 3) {
                add = (left + up) / 2;
            } else if (type == 4) {
                // The Paeth predictor picks the neighbour closest to left+up-corner, preferring
                // left, then up. For left 10, up 20 and corner 15, p is 15 and corner wins.
                const int p = left + up - corner, pa = std::abs(p - left), pb = std::abs(p - up),
                          pc = std::abs(p - corner);
                add = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
            } else if (type != 0) {
                return {};
            }
            // The sum wraps modulo 256, as PNG specifies.
            line[i] = char(uchar(line[i]) + add);
        }
        plain += line;
        // The next row predicts from this row's decoded bytes, not its filtered ones.
        prior = line;
    }
    *ok = true;
    return plain;
}

} // namespace report
