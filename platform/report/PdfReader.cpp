/*
 * Finds the newest cross-reference section through the startxref pointer at the end of the file,
 * then follows /Prev links back through older tables and streams, recording where each object
 * number lives. Only these entries and the newest trailer stay in memory. Objects are parsed on
 * request, either at their own offset with a read that grows until the object fits, or from an
 * object stream whose decoded data is cached for the two most recently opened streams. Damaged or
 * unhandled shapes throw PdfShapeError.
 */
#include "report/PdfReader.h"

#include "report/PdfParser.h"

#include <QFile>

namespace report {

namespace {

[[noreturn]] void bad(const QString &what)
{
    pdfMalformed(what);
}

// Object numbers and cross-reference sections stay below this.
constexpr qint64 maxObjects = 10'000'000;

} // namespace

// An object stream's decoded data, with each member's number and its absolute offset in that data.
struct PdfReader::ObjectStream {
    int number = -1;
    QByteArray data;
    std::vector<std::pair<int, qsizetype>> objects; // number, offset in data
};

PdfReader::PdfReader(QFile &file) : file_(file)
{
    fileSize_ = file.size();
    // Only the last 1024 bytes, or the whole file if it is smaller, are searched; the last
    // startxref found is the one used.
    const qint64 tailSize = qMin<qint64>(1024, fileSize_);
    const QByteArray tail = read(fileSize_ - tailSize, tailSize);
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        bad(QStringLiteral("brak startxref"));
    bool ok = false;
    // The number is taken from the first line after the keyword, whether that line ends in CR or
    // LF.
    const qint64 start = tail.mid(at + 9).trimmed().split('\n').value(0).split('\r').value(0).trimmed().toLongLong(&ok);
    // An offset of 0, or one at or past the end of the file, cannot start a section.
    if (!ok || start <= 0 || start >= fileSize_)
        bad(QStringLiteral("zły startxref"));
    readXrefChain(start);
    // The newest trailer must hold /Root as a reference.
    if (trailer_.get("Root").kind != PdfObject::Ref)
        bad(QStringLiteral("brak /Root"));
}

PdfReader::~PdfReader() = default;

QByteArray PdfReader::read(qint64 offset, qint64 size)
{
    // Every file access goes through here. The size is cut to what remains, so the result can be
    // shorter than asked and is empty at the end of the file.
    if (offset < 0 || size < 0 || offset > fileSize_ || !file_.seek(offset))
        bad(QStringLiteral("odwołanie poza plik"));
    return file_.read(qMin(size, fileSize_ - offset));
}

void PdfReader::readXrefChain(qint64 offset)
{
    // The newest section comes first; entries already seen are not overwritten by older ones.
    std::vector<qint64> visited;
    bool first = true;
    while (offset > 0) {
        // A section offset seen twice, or more than 1000 sections, means a loop or damage.
        if (std::find(visited.begin(), visited.end(), offset) != visited.end() || visited.size() > 1000)
            bad(QStringLiteral("zapętlone tablice xref"));
        visited.push_back(offset);
        // Sixteen bytes are enough to tell a classic table, which begins with the keyword xref,
        // from a cross-reference stream, which begins with an object header.
        const QByteArray head = read(offset, 16).trimmed();
        PdfObject trailer;
        const qint64 prev = head.startsWith("xref") ? readXrefTable(offset, trailer) : readXrefStream(offset, trailer);
        // Only the newest trailer is kept; older ones only supply /Prev.
        if (first)
            trailer_ = trailer;
        first = false;
        offset = prev;
    }
    // The reader has no decryption, so any /Encrypt in the newest trailer stops it.
    if (trailer_.get("Encrypt").kind != PdfObject::Null)
        bad(QStringLiteral("plik zaszyfrowany"));
}

qint64 PdfReader::readXrefTable(qint64 offset, PdfObject &trailer)
{
    // Starts at 64 KiB and quadruples after each PdfNeedMore, until the read reaches the end of
    // the file.
    qint64 size = 65536;
    for (;;) {
        const QByteArray data = read(offset, size);
        const bool whole = offset + data.size() >= fileSize_;
        try {
            PdfParser p(data);
            p.word(); // xref
            // Entries are collected first and recorded only after a pass that reaches the trailer,
            // so a retry after a short read starts with nothing recorded.
            std::vector<std::pair<int, Entry>> found;
            for (;;) {
                // Subsections repeat until the trailer keyword: a start number, a count, then
                // count entries of offset, generation and n or f.
                if (p.word(true) == "trailer") {
                    p.word();
                    trailer = p.object();
                    break;
                }
                bool ok1 = false, ok2 = false;
                const qint64 start = p.word().toLongLong(&ok1);
                const qint64 count = p.word().toLongLong(&ok2);
                // count > maxObjects - start checks the sum without overflow, keeping every number
                // below maxObjects.
                if (!ok1 || !ok2 || start < 0 || count < 0 || start > maxObjects || count > maxObjects - start)
                    bad(QStringLiteral("zła tablica xref"));
                for (qint64 i = 0; i < count; ++i) {
                    bool ok = false, genOk = false;
                    Entry e;
                    e.offset = p.word().toLongLong(&ok);
                    e.gen = p.word().toInt(&genOk);
                    const QByteArray kind = p.word();
                    if (!ok || !genOk || e.offset < 0 || e.gen < 0 || e.gen > 65535 || (kind != "n" && kind != "f"))
                        bad(QStringLiteral("zła pozycja tablicy xref"));
                    // Free entries (f) are recorded too, as type 0, so older sections cannot bring
                    // a freed number back.
                    e.type = kind == "n" ? 1 : 0;
                    found.emplace_back(int(start + i), e);
                }
            }
            if (trailer.kind != PdfObject::Dict)
                bad(QStringLiteral("brak słownika trailer"));
            for (const auto &[num, e] : found)
                record(num, e);
            break;
        } catch (const PdfNeedMore &) {
            if (whole)
                bad(QStringLiteral("niepełna tablica xref"));
            size *= 4;
        }
    }
    // A hybrid file's table names an additional cross-reference stream.
    if (const PdfObject &stm = trailer.get("XRefStm"); stm.kind != PdfObject::Null) {
        PdfObject ignored;
        readXrefStream(checkedInteger(stm, 1, fileSize_ - 1, QStringLiteral("/XRefStm")), ignored);
    }
    return previousSection(trailer);
}

qint64 PdfReader::readXrefStream(qint64 offset, PdfObject &trailer)
{
    // -1 accepts any object number in the header.
    PdfObject stream = readAt(offset, -1);
    if (stream.kind != PdfObject::Stream || !stream.get("Type").isName("XRef"))
        bad(QStringLiteral("brak tablicy xref"));
    const PdfObject &predictor = stream.get("DecodeParms").get("Predictor");
    // Only no predictor, predictor 1, or the PNG predictors from 10 upwards are handled.
    if (predictor.kind != PdfObject::Null && predictor.number() > 1 && predictor.number() < 10)
        bad(QStringLiteral("nieobsługiwany predyktor strumienia xref"));
    QByteArray data = decodedData(stream, QStringLiteral("strumienia xref"));
    const PdfObject &w = stream.get("W");
    if (w.kind != PdfObject::Array || w.items.size() != 3)
        bad(QStringLiteral("zły klucz /W"));
    const int w0 = int(checkedInteger(w.items[0], 0, 8, QStringLiteral("/W"))),
              w1 = int(checkedInteger(w.items[1], 0, 8, QStringLiteral("/W"))),
              w2 = int(checkedInteger(w.items[2], 0, 8, QStringLiteral("/W")));
    const int row = w0 + w1 + w2;
    if (row <= 0)
        bad(QStringLiteral("zły klucz /W"));
    if (predictor.number() >= 10) { // PNG predictors: each row starts with its filter byte
        // /Columns must match the row width that the loop below steps by.
        if (checkedInteger(stream.get("DecodeParms").get("Columns"), 1, 24, QStringLiteral("/Columns")) != row)
            bad(QStringLiteral("zły predyktor strumienia xref"));
        bool ok = false;
        data = unpredictPng(data, 1, row, &ok);
        if (!ok)
            bad(QStringLiteral("zły predyktor strumienia xref"));
    }
    // Without /Index, the one subsection covers the numbers 0 to Size - 1.
    const int size = int(checkedInteger(stream.get("Size"), 1, maxObjects, QStringLiteral("/Size")));
    std::vector<int> index;
    if (const PdfObject &idx = stream.get("Index"); idx.kind == PdfObject::Array) {
        for (const PdfObject &v : idx.items)
            index.push_back(int(checkedInteger(v, 0, maxObjects, QStringLiteral("/Index"))));
    } else {
        index = {0, size};
    }
    // /Index holds pairs of start and count.
    if (index.size() % 2)
        bad(QStringLiteral("zły klucz /Index"));
    // A field of up to 8 bytes, big-endian.
    auto field = [&](qsizetype at, int width, quint64 fallback) {
        // A width of 0 gives the default: type 1 for the first field, 0 for the others. Example
        // with /W [1 2 1]: the row 01 00 1F 00 is type 1, offset 31, generation 0.
        if (width == 0)
            return fallback;
        quint64 v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | uchar(data[at + i]);
        return v;
    };
    qsizetype at = 0;
    for (size_t s = 0; s < index.size(); s += 2) {
        const int start = index[s], count = index[s + 1];
        // Checked without overflow, as in the table reader.
        if (count > maxObjects - start)
            bad(QStringLiteral("zły klucz /Index"));
        for (int i = 0; i < count; ++i, at += row) {
            // The row must fit entirely within the decoded data.
            if (at + row > data.size())
                bad(QStringLiteral("niepełny strumień xref"));
            const int num = start + i;
            const quint64 type = field(at, w0, 1), second = field(at + w0, w1, 0), third = field(at + w0 + w1, w2, 0);
            Entry e;
            e.type = qint8(type);
            if (type == 1) { // offset and generation
                if (second > quint64(fileSize_) || third > 65535)
                    bad(QStringLiteral("zła pozycja strumienia xref"));
                e.offset = qint64(second);
                e.gen = int(third);
            } else if (type == 2) { // object stream and index in it
                // second names the object stream, which cannot be object 0; third is the member's
                // index in it.
                if (second == 0 || second >= quint64(maxObjects) || third >= quint64(maxObjects))
                    bad(QStringLiteral("zła pozycja strumienia xref"));
                e.offset = qint64(second);
                e.index = int(third);
            } else if (type != 0) {
                continue; // unknown kinds are null objects
            }
            record(num, e);
        }
    }
    // The stream's dictionary is the trailer of this section; its kind becomes Dict, as for a
    // table's trailer.
    trailer = stream;
    trailer.kind = PdfObject::Dict;
    return previousSection(trailer);
}

void PdfReader::record(int num, const Entry &e)
{
    // Grows the table to hold num; new slots start at type -1.
    if (size_t(num) >= entries_.size())
        entries_.resize(size_t(num) + 1);
    if (entries_[size_t(num)].type < 0) // the newest section is read first: its entry stands
        entries_[size_t(num)] = e;
}

qint64 PdfReader::previousSection(const PdfObject &trailer) const
{
    const PdfObject &prev = trailer.get("Prev");
    // A missing /Prev gives 0, which ends the loop in readXrefChain.
    return prev.kind == PdfObject::Null ? 0 : checkedInteger(prev, 0, fileSize_ - 1, QStringLiteral("/Prev"));
}

bool PdfReader::exists(int num) const
{
    // Object 0 and numbers that are free or never named do not exist.
    return num > 0 && size_t(num) < entries_.size() && entries_[size_t(num)].type > 0;
}

int PdfReader::generation(int num) const
{
    return exists(num) ? entries_[size_t(num)].gen : 0;
}

bool PdfReader::isDirect(int num) const
{
    return exists(num) && entries_[size_t(num)].type == 1;
}

PdfObject PdfReader::object(int num)
{
    // A missing object reads as a default Null object.
    if (!exists(num))
        return {};
    const Entry &e = entries_[size_t(num)];
    // For type 2, offset holds the number of the object stream.
    if (e.type == 2)
        return fromObjectStream(int(e.offset), e.index, num);
    return readAt(e.offset, num);
}

PdfObject PdfReader::resolve(const PdfObject &object)
{
    PdfObject o = object;
    // Chains of references are followed for up to 33 hops, and each hop may read the file.
    for (int hops = 0; o.kind == PdfObject::Ref; ++hops) {
        if (hops > 32)
            bad(QStringLiteral("zapętlone odwołania"));
        o = this->object(o.num);
    }
    return o;
}

PdfObject PdfReader::readAt(qint64 offset, int expectedNum)
{
    if (offset <= 0 || offset >= fileSize_)
        bad(QStringLiteral("zła pozycja obiektu %1").arg(expectedNum));
    // Starts at 4 KiB and grows eightfold after each PdfNeedMore, giving up at the end of the file
    // or past 1 GiB.
    qint64 size = 4096;
    for (;;) {
        const QByteArray data = read(offset, size);
        const bool whole = offset + data.size() >= fileSize_;
        try {
            PdfParser p(data);
            bool ok1 = false, ok2 = false;
            const int num = p.word().toInt(&ok1);
            p.word().toInt(&ok2);
            // An expectedNum of -1 skips the number check; otherwise the header must carry that
            // number.
            if (!ok1 || !ok2 || p.word() != "obj" || (expectedNum >= 0 && num != expectedNum))
                bad(QStringLiteral("zły nagłówek obiektu %1").arg(expectedNum));
            PdfObject o = p.object();
            // Only a dictionary followed by the stream keyword is a stream; its data is not read
            // here.
            if (o.kind == PdfObject::Dict && p.word(true) == "stream") {
                p.word();
                qsizetype at = p.pos();
                // One end of line after the keyword is skipped: CRLF, LF, or a lone CR.
                if (at < data.size() && data[at] == '\r')
                    ++at;
                if (at < data.size() && data[at] == '\n')
                    ++at;
                // If the buffer ends right after the keyword, the read is repeated with a larger
                // buffer.
                if (at >= data.size())
                    throw PdfNeedMore();
                o.kind = PdfObject::Stream;
                // dataOffset is absolute in the file and is what rawData reads from.
                o.dataOffset = offset + at;
            }
            return o;
        } catch (const PdfNeedMore &) {
            if (whole || size > (qint64(1) << 30))
                bad(QStringLiteral("obiekt %1 urwany").arg(expectedNum));
            size *= 8;
        }
    }
}

QByteArray PdfReader::rawData(const PdfObject &stream)
{
    if (stream.kind != PdfObject::Stream)
        return {};
    // /Length may be an indirect reference; resolving it can read another object.
    const PdfObject length = resolve(stream.get("Length"));
    if (length.kind != PdfObject::Number || stream.dataOffset < 0 || stream.dataOffset > fileSize_)
        bad(QStringLiteral("strumień bez poprawnej długości"));
    // The length is bounded by the bytes left after the start of the data.
    const qint64 size = checkedInteger(length, 0, fileSize_ - stream.dataOffset, QStringLiteral("/Length"));
    const QByteArray data = read(stream.dataOffset, size);
    // A short read means the file ends before the data does.
    if (data.size() != size)
        bad(QStringLiteral("plik jest niepełny"));
    return data;
}

QByteArray PdfReader::decodedData(const PdfObject &stream, const QString &which)
{
    // Only FlateDecode or no filter is accepted; a filter array is refused even when it names only
    // FlateDecode.
    const PdfObject &filter = stream.get("Filter");
    if (filter.isName("FlateDecode"))
        return inflateData(rawData(stream));
    if (filter.kind != PdfObject::Null)
        bad(QStringLiteral("nieobsługiwany filtr ") + which);
    return rawData(stream);
}

PdfObject PdfReader::fromObjectStream(int stream, int index, int num)
{
    // Looks in the two-slot cache first.
    ObjectStream *os = nullptr;
    for (auto &c : cache_)
        if (c && c->number == stream)
            os = c.get();
    if (!os) {
        // Loading a stream reads its object, which could itself lie in an object stream. More than
        // four such loads in progress at once throw.
        if (++depth_ > 4) {
            depth_ = 0;
            bad(QStringLiteral("zapętlone strumienie obiektów"));
        }
        auto made = std::make_unique<ObjectStream>();
        made->number = stream;
        try {
            const PdfObject s = object(stream);
            if (s.kind != PdfObject::Stream || !s.get("Type").isName("ObjStm")
                || s.get("DecodeParms").kind != PdfObject::Null)
                bad(QStringLiteral("zły strumień obiektów %1").arg(stream));
            made->data = decodedData(s, QStringLiteral("strumienia obiektów %1").arg(stream));
            // A blank after the data completes the last object's final token.
            made->data += ' ';
            // Each object takes at least four bytes of the header ("1 0 ").
            const qsizetype bytes = made->data.size();
            const qsizetype n = checkedInteger(s.get("N"), 0, bytes / 4, QStringLiteral("/N"));
            // /First must fall inside the data.
            const qsizetype first = checkedInteger(s.get("First"), 0, bytes - 1, QStringLiteral("/First"));
            PdfParser p(made->data);
            // The header pairs give each member's number and its offset from /First; the stored
            // offset, first + at, is absolute in data.
            for (qsizetype i = 0; i < n; ++i) {
                bool ok1 = false, ok2 = false;
                const int objNum = p.word().toInt(&ok1);
                const qint64 at = p.word().toLongLong(&ok2);
                // The member must start inside the data that follows /First.
                if (!ok1 || !ok2 || objNum <= 0 || at < 0 || at >= bytes - first)
                    bad(QStringLiteral("zły strumień obiektów %1").arg(stream));
                made->objects.emplace_back(objNum, first + at);
            }
        } catch (const PdfNeedMore &) {
            --depth_;
            bad(QStringLiteral("zły strumień obiektów %1").arg(stream));
        } catch (...) {
            --depth_;
            throw;
        }
        --depth_;
        // The new stream replaces the older of the two cached ones, as the slots alternate.
        cache_[cacheNext_] = std::move(made);
        os = cache_[cacheNext_].get();
        cacheNext_ = (cacheNext_ + 1) % 2;
    }
    // The entry's index must hold the same object number in the stream's header.
    if (index < 0 || size_t(index) >= os->objects.size() || os->objects[size_t(index)].first != num)
        bad(QStringLiteral("brak obiektu %1 w strumieniu obiektów").arg(num));
    try {
        PdfParser p(os->data, os->objects[size_t(index)].second);
        return p.object();
    } catch (const PdfNeedMore &) {
        bad(QStringLiteral("obiekt %1 urwany").arg(num));
    }
}

} // namespace report
