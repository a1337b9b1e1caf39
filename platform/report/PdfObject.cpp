/*
 * Builds, edits and writes PDF objects and checks the numbers read from them. Dictionaries are
 * flat vectors of key-value entries searched in order, so a lookup returns the first matching key
 * and set replaces a value in place, which keeps the key order for serialization. serializeTo
 * writes every kind back as PDF text, with strings always in hex and names escaped. The two
 * checked readers turn file numbers into bounded values, or throw a PdfShapeError through
 * pdfMalformed.
 */
#include "report/PdfObject.h"

#include "report/PdfParser.h"

#include <cmath>

namespace report {

namespace {

// One shared null object, so get can return a reference for an absent key and calls can chain, as
// in get("DecodeParms").get("Predictor").
const PdfObject &nullObject()
{
    static const PdfObject none;
    return none;
}

// Printable ASCII other than '#' and the PDF delimiters. A byte above 126 fails whether char is
// signed or not.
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
        // Every other byte becomes '#' and two hex digits, so a space in a name is written as #20.
        for (char c : o.text) {
            if (isRegularNameChar(c))
                out += c;
            else
                out += '#' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        }
        break;
    // Strings are always written as hex, whatever their bytes, so parentheses and backslashes
    // never need escaping.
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
        // Entries come out in vector order, one per line.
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

// Linear search; with duplicate keys the first one wins.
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

// An existing key keeps its position; a new key goes at the end.
void PdfObject::set(const QByteArray &key, PdfObject value)
{
    for (auto &[k, v] : entries)
        if (k == key) {
            v = std::move(value);
            return;
        }
    entries.push_back({key, std::move(value)});
}

// Erases every entry with this key, duplicates included.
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

qint64 checkedInteger(const PdfObject &number, qint64 low, qint64 high, const QString &what)
{
    if (number.kind == PdfObject::Number) {
        bool ok = false;
        const qint64 whole = number.text.toLongLong(&ok);
        if (ok) {
            if (whole >= low && whole <= high)
                return whole;
        } else {
            // Written with a fraction or an exponent ("12.0", "1e3"): compared as a double
            // before it is converted.
            const double value = number.text.toDouble(&ok);
            // The 9e18 bound keeps the conversion to qint64 inside its range. A value such as 2.5
            // fails the floor test.
            if (ok && std::isfinite(value) && value == std::floor(value) && value >= double(low)
                && value <= double(high) && std::abs(value) < 9e18)
                return qint64(value);
        }
    }
    // pdfMalformed never returns, so no value is needed after it.
    pdfMalformed(QStringLiteral("zła liczba %1").arg(what));
}

double checkedReal(const PdfObject &number, double limit, const QString &what)
{
    bool ok = number.kind == PdfObject::Number;
    const double value = ok ? number.text.toDouble(&ok) : 0;
    if (!ok || !std::isfinite(value) || std::abs(value) > limit)
        pdfMalformed(QStringLiteral("zła liczba %1").arg(what));
    return value;
}

} // namespace report
