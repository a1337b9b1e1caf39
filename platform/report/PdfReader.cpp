#include "report/PdfReader.h"

#include <QFile>

#include <cstdlib>

#include <zlib.h>

namespace report {

namespace {

[[noreturn]] void bad(const QString &what)
{
    throw PdfShapeError(QStringLiteral("Nieprawidłowa struktura pliku PDF: %1").arg(what));
}

const PdfObject &nullObject()
{
    static const PdfObject none;
    return none;
}

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
           || c == '%';
}

// Thrown when an object runs past the end of the bytes at hand: the caller reads more.
struct NeedMore {};

// Parses objects from a buffer of bytes.
class Parser {
public:
    Parser(const QByteArray &data, qsizetype pos = 0) : d_(data), pos_(pos) {}
    qsizetype pos() const { return pos_; }

    void skipWhite()
    {
        while (pos_ < d_.size()) {
            const char c = d_[pos_];
            if (isWhite(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < d_.size() && d_[pos_] != '\n' && d_[pos_] != '\r')
                    ++pos_;
            } else {
                return;
            }
        }
    }

    // A regular token (number or keyword) without consuming it when peek.
    QByteArray word(bool peek = false)
    {
        skipWhite();
        qsizetype end = pos_;
        while (end < d_.size() && !isWhite(d_[end]) && !isDelimiter(d_[end]))
            ++end;
        if (end == d_.size())
            throw NeedMore();
        QByteArray w = d_.mid(pos_, end - pos_);
        if (!peek)
            pos_ = end;
        return w;
    }

    char peekChar()
    {
        skipWhite();
        if (pos_ >= d_.size())
            throw NeedMore();
        return d_[pos_];
    }

    PdfObject object(int depth = 0)
    {
        if (depth > 64)
            bad(QStringLiteral("zbyt głęboko zagnieżdżony obiekt"));
        const char c = peekChar();
        PdfObject o;
        if (c == '/') {
            ++pos_;
            o.kind = PdfObject::Name;
            while (pos_ < d_.size() && !isWhite(d_[pos_]) && !isDelimiter(d_[pos_])) {
                if (d_[pos_] == '#' && pos_ + 2 < d_.size()) {
                    bool ok = false;
                    const int v = d_.mid(pos_ + 1, 2).toInt(&ok, 16);
                    if (ok) {
                        o.text += char(v);
                        pos_ += 3;
                        continue;
                    }
                }
                o.text += d_[pos_++];
            }
            if (pos_ >= d_.size())
                throw NeedMore();
            return o;
        }
        if (c == '(')
            return literal();
        if (c == '<') {
            if (pos_ + 1 >= d_.size())
                throw NeedMore();
            if (d_[pos_ + 1] == '<')
                return dictionary(depth);
            return hexString();
        }
        if (c == '[') {
            ++pos_;
            o.kind = PdfObject::Array;
            while (peekChar() != ']')
                o.items.push_back(object(depth + 1));
            ++pos_;
            return o;
        }
        const QByteArray w = word();
        if (w.isEmpty())
            bad(QStringLiteral("nieoczekiwany znak \u201e%1\u201d").arg(QLatin1Char(c)));
        if (w == "true" || w == "false") {
            o.kind = PdfObject::Bool;
            o.text = w;
            return o;
        }
        if (w == "null")
            return o;
        if (!(w[0] == '-' || w[0] == '+' || w[0] == '.' || (w[0] >= '0' && w[0] <= '9')))
            bad(QStringLiteral("nieoczekiwane słowo \u201e%1\u201d").arg(QString::fromLatin1(w)));
        o.kind = PdfObject::Number;
        o.text = w;
        // "n g R" is a reference.
        bool isInt = false;
        const int n = w.toInt(&isInt);
        if (isInt && n >= 0) {
            const qsizetype save = pos_;
            skipWhite();
            if (pos_ < d_.size() && d_[pos_] >= '0' && d_[pos_] <= '9') {
                bool genOk = false;
                const int g = word().toInt(&genOk);
                skipWhite();
                if (genOk && pos_ < d_.size() && d_[pos_] == 'R'
                    && (pos_ + 1 >= d_.size() || isWhite(d_[pos_ + 1]) || isDelimiter(d_[pos_ + 1]))) {
                    ++pos_;
                    return PdfObject::ref(n, g);
                }
            }
            pos_ = save;
        }
        return o;
    }

private:
    PdfObject dictionary(int depth)
    {
        pos_ += 2;
        PdfObject o;
        o.kind = PdfObject::Dict;
        for (;;) {
            const char c = peekChar();
            if (c == '>') {
                if (pos_ + 1 >= d_.size())
                    throw NeedMore();
                if (d_[pos_ + 1] != '>')
                    bad(QStringLiteral("zły koniec słownika"));
                pos_ += 2;
                return o;
            }
            PdfObject key = object(depth + 1);
            if (key.kind != PdfObject::Name)
                bad(QStringLiteral("klucz słownika nie jest nazwą"));
            PdfObject value = object(depth + 1);
            if (value.kind != PdfObject::Null) // a null value is the same as no entry
                o.entries.emplace_back(key.text, std::move(value));
        }
    }

    PdfObject hexString()
    {
        ++pos_;
        PdfObject o;
        o.kind = PdfObject::String;
        QByteArray digits;
        while (pos_ < d_.size() && d_[pos_] != '>') {
            if (!isWhite(d_[pos_]))
                digits += d_[pos_];
            ++pos_;
        }
        if (pos_ >= d_.size())
            throw NeedMore();
        ++pos_;
        if (digits.size() % 2)
            digits += '0';
        o.text = QByteArray::fromHex(digits);
        return o;
    }

    PdfObject literal()
    {
        ++pos_;
        PdfObject o;
        o.kind = PdfObject::String;
        int nesting = 1;
        while (pos_ < d_.size()) {
            char c = d_[pos_++];
            if (c == '(') {
                ++nesting;
            } else if (c == ')') {
                if (--nesting == 0)
                    return o;
            } else if (c == '\\') {
                if (pos_ >= d_.size())
                    break;
                c = d_[pos_++];
                switch (c) {
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case '\r':
                    if (pos_ < d_.size() && d_[pos_] == '\n')
                        ++pos_;
                    continue;
                case '\n': continue;
                default:
                    if (c >= '0' && c <= '7') {
                        int v = c - '0';
                        for (int k = 0; k < 2 && pos_ < d_.size() && d_[pos_] >= '0' && d_[pos_] <= '7'; ++k)
                            v = v * 8 + (d_[pos_++] - '0');
                        c = char(v);
                    }
                }
            }
            o.text += c;
        }
        throw NeedMore();
    }

    const QByteArray &d_;
    qsizetype pos_;
};

// A stream's data passed through zlib; one state serves every stream of the thread.
class Zlib {
public:
    static QByteArray inflate(const QByteArray &data)
    {
        thread_local Zlib z(false);
        return z.run(data, false);
    }
    static QByteArray deflate(const QByteArray &data)
    {
        thread_local Zlib z(true);
        return z.run(data, true);
    }
    ~Zlib() { deflating_ ? deflateEnd(&z_) : inflateEnd(&z_); }
    Zlib(const Zlib &) = delete;
    Zlib &operator=(const Zlib &) = delete;

private:
    explicit Zlib(bool deflating) : deflating_(deflating)
    {
        const int rc = deflating ? deflateInit(&z_, 6) : inflateInit(&z_);
        if (rc != Z_OK)
            throw ReportError(QStringLiteral("Nie można przygotować kompresji PDF"));
    }

    QByteArray run(const QByteArray &data, bool deflating)
    {
        deflating ? deflateReset(&z_) : inflateReset(&z_);
        QByteArray out;
        out.resize(deflating ? qsizetype(deflateBound(&z_, uLong(data.size()))) : 4 * data.size() + 4096);
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        z_.avail_in = uInt(data.size());
        qsizetype done = 0;
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef *>(out.data() + done);
            z_.avail_out = uInt(out.size() - done);
            const int rc = deflating ? ::deflate(&z_, Z_FINISH) : ::inflate(&z_, Z_NO_FLUSH);
            done = out.size() - qsizetype(z_.avail_out);
            if (rc == Z_STREAM_END)
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                bad(QStringLiteral("uszkodzony strumień"));
            if (z_.avail_out == 0)
                out.resize(out.size() * 2);
            else if (!deflating && z_.avail_in == 0)
                break; // a stream without its end marker: take what it holds
            else
                bad(QStringLiteral("uszkodzony strumień"));
        }
        out.truncate(done);
        return out;
    }

    z_stream z_{};
    bool deflating_;
};

bool isRegularNameChar(char c)
{
    return c > 32 && c < 127 && c != '#' && !isDelimiter(c);
}

void serializeTo(const PdfObject &o, QByteArray &out)
{
    switch (o.kind) {
    case PdfObject::Null: out += "null"; break;
    case PdfObject::Bool:
    case PdfObject::Number: out += o.text; break;
    case PdfObject::Name:
        out += '/';
        for (char c : o.text) {
            if (isRegularNameChar(c))
                out += c;
            else
                out += '#' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        }
        break;
    case PdfObject::String: out += '<' + o.text.toHex() + '>'; break;
    case PdfObject::Ref: out += QByteArray::number(o.num) + ' ' + QByteArray::number(o.gen) + " R"; break;
    case PdfObject::Array:
        out += '[';
        for (size_t i = 0; i < o.items.size(); ++i) {
            if (i)
                out += ' ';
            serializeTo(o.items[i], out);
        }
        out += ']';
        break;
    case PdfObject::Dict:
    case PdfObject::Stream:
        out += "<<";
        for (const auto &[key, value] : o.entries) {
            serializeTo(PdfObject::name(key), out);
            out += ' ';
            serializeTo(value, out);
            out += '\n';
        }
        out += ">>";
        break;
    }
}

} // namespace

const PdfObject &PdfObject::get(const char *key) const
{
    for (const auto &[k, v] : entries)
        if (k == key)
            return v;
    return nullObject();
}

PdfObject *PdfObject::find(const char *key)
{
    for (auto &[k, v] : entries)
        if (k == key)
            return &v;
    return nullptr;
}

void PdfObject::set(const QByteArray &key, PdfObject value)
{
    for (auto &[k, v] : entries)
        if (k == key) {
            v = std::move(value);
            return;
        }
    entries.emplace_back(key, std::move(value));
}

void PdfObject::remove(const char *key)
{
    std::erase_if(entries, [key](const auto &e) { return e.first == key; });
}

PdfObject PdfObject::name(const QByteArray &n)
{
    PdfObject o;
    o.kind = Name;
    o.text = n;
    return o;
}

PdfObject PdfObject::integer(qint64 v)
{
    PdfObject o;
    o.kind = Number;
    o.text = QByteArray::number(v);
    return o;
}

PdfObject PdfObject::ref(int num, int gen)
{
    PdfObject o;
    o.kind = Ref;
    o.num = num;
    o.gen = gen;
    return o;
}

QByteArray serialize(const PdfObject &object)
{
    QByteArray out;
    serializeTo(object, out);
    return out;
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
    if (bytesPerPixel <= 0 || rowBytes <= 0 || data.size() % (rowBytes + 1))
        return {};
    QByteArray plain;
    plain.reserve(data.size() / (rowBytes + 1) * rowBytes);
    QByteArray prior(rowBytes, '\0');
    QByteArray line;
    for (qsizetype at = 0; at < data.size(); at += rowBytes + 1) {
        const char type = data[at];
        line = data.mid(at + 1, rowBytes);
        for (int i = 0; i < rowBytes; ++i) {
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
                const int p = left + up - corner, pa = std::abs(p - left), pb = std::abs(p - up),
                          pc = std::abs(p - corner);
                add = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
            } else if (type != 0) {
                return {};
            }
            line[i] = char(uchar(line[i]) + add);
        }
        plain += line;
        prior = line;
    }
    *ok = true;
    return plain;
}

struct PdfReader::ObjectStream {
    int number = -1;
    QByteArray data;
    std::vector<std::pair<int, qsizetype>> objects; // number, offset in data
};

PdfReader::PdfReader(QFile &file) : file_(file)
{
    fileSize_ = file.size();
    const qint64 tailSize = qMin<qint64>(1024, fileSize_);
    const QByteArray tail = read(fileSize_ - tailSize, tailSize);
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        bad(QStringLiteral("brak startxref"));
    bool ok = false;
    const qint64 start = tail.mid(at + 9).trimmed().split('\n').value(0).split('\r').value(0).trimmed().toLongLong(&ok);
    if (!ok || start <= 0 || start >= fileSize_)
        bad(QStringLiteral("zły startxref"));
    readXrefChain(start);
    if (trailer_.get("Root").kind != PdfObject::Ref)
        bad(QStringLiteral("brak /Root"));
}

PdfReader::~PdfReader() = default;

QByteArray PdfReader::read(qint64 offset, qint64 size)
{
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
        if (std::find(visited.begin(), visited.end(), offset) != visited.end() || visited.size() > 1000)
            bad(QStringLiteral("zapętlone tablice xref"));
        visited.push_back(offset);
        const QByteArray head = read(offset, 16).trimmed();
        PdfObject trailer;
        const qint64 prev = head.startsWith("xref") ? readXrefTable(offset, trailer) : readXrefStream(offset, trailer);
        if (first)
            trailer_ = trailer;
        first = false;
        offset = prev;
    }
    if (trailer_.get("Encrypt").kind != PdfObject::Null)
        bad(QStringLiteral("plik zaszyfrowany"));
}

qint64 PdfReader::readXrefTable(qint64 offset, PdfObject &trailer)
{
    qint64 size = 65536;
    for (;;) {
        const QByteArray data = read(offset, size);
        const bool whole = offset + data.size() >= fileSize_;
        try {
            Parser p(data);
            p.word(); // xref
            std::vector<std::pair<int, Entry>> found;
            for (;;) {
                if (p.word(true) == "trailer") {
                    p.word();
                    trailer = p.object();
                    break;
                }
                bool ok1 = false, ok2 = false;
                const qint64 start = p.word().toLongLong(&ok1);
                const qint64 count = p.word().toLongLong(&ok2);
                if (!ok1 || !ok2 || start < 0 || count < 0 || start + count > 10'000'000)
                    bad(QStringLiteral("zła tablica xref"));
                for (qint64 i = 0; i < count; ++i) {
                    bool ok = false;
                    Entry e;
                    e.offset = p.word().toLongLong(&ok);
                    e.gen = p.word().toInt();
                    const QByteArray kind = p.word();
                    if (!ok || (kind != "n" && kind != "f"))
                        bad(QStringLiteral("zła pozycja tablicy xref"));
                    e.type = kind == "n" ? 1 : 0;
                    found.emplace_back(int(start + i), e);
                }
            }
            if (trailer.kind != PdfObject::Dict)
                bad(QStringLiteral("brak słownika trailer"));
            for (const auto &[num, e] : found) {
                if (size_t(num) >= entries_.size()) {
                    entries_.resize(size_t(num) + 1);
                    seen_.resize(size_t(num) + 1);
                }
                if (!seen_[size_t(num)]) {
                    seen_[size_t(num)] = true;
                    entries_[size_t(num)] = e;
                }
            }
            break;
        } catch (const NeedMore &) {
            if (whole)
                bad(QStringLiteral("niepełna tablica xref"));
            size *= 4;
        }
    }
    const PdfObject &prev = trailer.get("Prev");
    // A hybrid file's table names an additional cross-reference stream.
    if (const PdfObject &stm = trailer.get("XRefStm"); stm.kind == PdfObject::Number) {
        PdfObject ignored;
        readXrefStream(qint64(stm.number()), ignored);
    }
    return prev.kind == PdfObject::Number ? qint64(prev.number()) : 0;
}

qint64 PdfReader::readXrefStream(qint64 offset, PdfObject &trailer)
{
    PdfObject stream = readAt(offset, -1);
    if (stream.kind != PdfObject::Stream || !stream.get("Type").isName("XRef"))
        bad(QStringLiteral("brak tablicy xref"));
    const PdfObject &filter = stream.get("Filter");
    if (stream.get("DecodeParms").kind != PdfObject::Null) {
        const PdfObject &predictor = stream.get("DecodeParms").get("Predictor");
        if (predictor.kind != PdfObject::Null && predictor.number() >= 10) {
            // Handled below: PNG rows with one filter byte each.
        } else if (predictor.kind != PdfObject::Null && predictor.number() > 1) {
            bad(QStringLiteral("nieobsługiwany predyktor strumienia xref"));
        }
    }
    QByteArray data = rawData(stream);
    if (filter.isName("FlateDecode"))
        data = inflateData(data);
    else if (filter.kind != PdfObject::Null)
        bad(QStringLiteral("nieobsługiwany filtr strumienia xref"));
    const PdfObject &w = stream.get("W");
    if (w.kind != PdfObject::Array || w.items.size() != 3)
        bad(QStringLiteral("zły klucz /W"));
    const int w0 = int(w.items[0].number()), w1 = int(w.items[1].number()), w2 = int(w.items[2].number());
    const int row = w0 + w1 + w2;
    if (w0 < 0 || w1 < 0 || w2 < 0 || row <= 0 || w0 > 8 || w1 > 8 || w2 > 8)
        bad(QStringLiteral("zły klucz /W"));
    const PdfObject &predictor = stream.get("DecodeParms").get("Predictor");
    if (predictor.number() >= 10) { // PNG predictors: each row starts with its filter byte
        if (int(stream.get("DecodeParms").get("Columns").number()) != row)
            bad(QStringLiteral("zły predyktor strumienia xref"));
        bool ok = false;
        data = unpredictPng(data, 1, row, &ok);
        if (!ok)
            bad(QStringLiteral("zły predyktor strumienia xref"));
    }
    const int size = int(stream.get("Size").number());
    if (size <= 0 || size > 10'000'000)
        bad(QStringLiteral("zły klucz /Size"));
    std::vector<int> index;
    if (const PdfObject &idx = stream.get("Index"); idx.kind == PdfObject::Array) {
        for (const PdfObject &v : idx.items)
            index.push_back(int(v.number()));
    } else {
        index = {0, size};
    }
    if (index.size() % 2)
        bad(QStringLiteral("zły klucz /Index"));
    auto field = [&](qsizetype at, int width, qint64 fallback) {
        if (width == 0)
            return fallback;
        qint64 v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | uchar(data[at + i]);
        return v;
    };
    qsizetype at = 0;
    for (size_t s = 0; s < index.size(); s += 2) {
        const int start = index[s], count = index[s + 1];
        if (start < 0 || count < 0 || qint64(start) + count > 10'000'000)
            bad(QStringLiteral("zły klucz /Index"));
        for (int i = 0; i < count; ++i, at += row) {
            if (at + row > data.size())
                bad(QStringLiteral("niepełny strumień xref"));
            const int num = start + i;
            Entry e;
            const qint64 type = field(at, w0, 1);
            e.type = char(type);
            e.offset = field(at + w0, w1, 0);
            const qint64 third = field(at + w0 + w1, w2, 0);
            if (type == 1)
                e.gen = int(third);
            else if (type == 2)
                e.index = int(third);
            else if (type != 0)
                continue; // unknown kinds are null objects
            if (size_t(num) >= entries_.size()) {
                entries_.resize(size_t(num) + 1);
                seen_.resize(size_t(num) + 1);
            }
            if (!seen_[size_t(num)]) {
                seen_[size_t(num)] = true;
                entries_[size_t(num)] = e;
            }
        }
    }
    trailer = stream;
    trailer.kind = PdfObject::Dict;
    const PdfObject &prev = stream.get("Prev");
    return prev.kind == PdfObject::Number ? qint64(prev.number()) : 0;
}

bool PdfReader::exists(int num) const
{
    return num > 0 && size_t(num) < entries_.size() && entries_[size_t(num)].type != 0;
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
    if (!exists(num))
        return {};
    const Entry &e = entries_[size_t(num)];
    if (e.type == 2)
        return fromObjectStream(int(e.offset), e.index, num);
    return readAt(e.offset, num);
}

PdfObject PdfReader::resolve(const PdfObject &object)
{
    PdfObject o = object;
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
    qint64 size = 4096;
    for (;;) {
        const QByteArray data = read(offset, size);
        const bool whole = offset + data.size() >= fileSize_;
        try {
            Parser p(data);
            bool ok1 = false, ok2 = false;
            const int num = p.word().toInt(&ok1);
            p.word().toInt(&ok2);
            if (!ok1 || !ok2 || p.word() != "obj" || (expectedNum >= 0 && num != expectedNum))
                bad(QStringLiteral("zły nagłówek obiektu %1").arg(expectedNum));
            PdfObject o = p.object();
            if (o.kind == PdfObject::Dict && p.word(true) == "stream") {
                p.word();
                qsizetype at = p.pos();
                if (at < data.size() && data[at] == '\r')
                    ++at;
                if (at < data.size() && data[at] == '\n')
                    ++at;
                if (at >= data.size())
                    throw NeedMore();
                o.kind = PdfObject::Stream;
                o.dataOffset = offset + at;
            }
            return o;
        } catch (const NeedMore &) {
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
    const PdfObject length = resolve(stream.get("Length"));
    if (length.kind != PdfObject::Number || length.number() < 0
        || stream.dataOffset + qint64(length.number()) > fileSize_)
        bad(QStringLiteral("strumień bez poprawnej długości"));
    const QByteArray data = read(stream.dataOffset, qint64(length.number()));
    if (data.size() != qint64(length.number()))
        bad(QStringLiteral("plik jest niepełny"));
    return data;
}

PdfObject PdfReader::fromObjectStream(int stream, int index, int num)
{
    ObjectStream *os = nullptr;
    for (auto &c : cache_)
        if (c && c->number == stream)
            os = c.get();
    if (!os) {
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
            made->data = rawData(s);
            const PdfObject &filter = s.get("Filter");
            if (filter.isName("FlateDecode"))
                made->data = inflateData(made->data);
            else if (filter.kind != PdfObject::Null)
                bad(QStringLiteral("nieobsługiwany filtr strumienia obiektów %1").arg(stream));
            // A blank after the data completes the last object's final token.
            made->data += ' ';
            const int n = int(s.get("N").number()), first = int(s.get("First").number());
            if (n < 0 || first < 0 || first > made->data.size())
                bad(QStringLiteral("zły strumień obiektów %1").arg(stream));
            Parser p(made->data);
            for (int i = 0; i < n; ++i) {
                bool ok1 = false, ok2 = false;
                const int objNum = p.word().toInt(&ok1);
                const qsizetype at = p.word().toLongLong(&ok2);
                if (!ok1 || !ok2 || first + at >= made->data.size())
                    bad(QStringLiteral("zły strumień obiektów %1").arg(stream));
                made->objects.emplace_back(objNum, first + at);
            }
        } catch (const NeedMore &) {
            --depth_;
            bad(QStringLiteral("zły strumień obiektów %1").arg(stream));
        } catch (...) {
            --depth_;
            throw;
        }
        --depth_;
        cache_[cacheNext_] = std::move(made);
        os = cache_[cacheNext_].get();
        cacheNext_ = (cacheNext_ + 1) % 2;
    }
    if (index < 0 || size_t(index) >= os->objects.size() || os->objects[size_t(index)].first != num)
        bad(QStringLiteral("brak obiektu %1 w strumieniu obiektów").arg(num));
    try {
        Parser p(os->data, os->objects[size_t(index)].second);
        return p.object();
    } catch (const NeedMore &) {
        bad(QStringLiteral("obiekt %1 urwany").arg(num));
    }
}

} // namespace report
