#include "data/PoolXml.h"

#include "data/TextTrim.h"
#include "dataset/MemTable.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <optional>

namespace poolxml {

namespace {

const QString kRangeElement = QStringLiteral("bloczki");
const QString kFirst = QStringLiteral("nr_recepty_od");
const QString kLast = QStringLiteral("nr_recepty_do");
const QString kCount = QStringLiteral("liczba_recept");

// The value of a plain (unprefixed) attribute; a null text when the element has none.
QString plainAttribute(const QXmlStreamAttributes &attributes, const QString &name, bool *present = nullptr)
{
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.namespaceUri().isEmpty() && a.name() == name) {
            if (present)
                *present = true;
            QString value = a.value().toString();
            if (value.isNull())
                value = QStringLiteral(""); // present but empty: not the same as missing
            return value;
        }
    }
    if (present)
        *present = false;
    return QString();
}

// A pool file lists ranges, a few attributes each. The XML reader compares every attribute of
// an element with all before it, so an element with a great many attributes would hold the
// program for minutes: such a file is refused before the reader sees it.
//
// The file is read whole, and reading it takes up to about seven times its size in memory
// (the bytes, the parsed ranges, the table's rows; a file of 200,000 ranges, 21.8 MB, takes
// 120 MB). A file above this size would need more memory than a desktop can be expected to
// spare; it is refused as too large, before it is read.
constexpr qsizetype kMaxFileBytes = qsizetype(256) << 20;
constexpr int kMaxAttributes = 64;

PoolXmlError damaged(qint64 line, qint64 column, const QString &why)
{
    return PoolXmlError(
        QStringLiteral("Plik XML jest uszkodzony (wiersz %1, kolumna %2): %3").arg(line).arg(column).arg(why));
}

// Finds the start tags of a document and counts their attributes, knowing just enough XML
// for that: comments, CDATA sections, processing instructions and declarations are passed
// over, and quoted values may hold any character. Anything malformed is left to the reader.
template <typename Unit> class TagScanner {
public:
    TagScanner(const Unit *text, qsizetype size) : p_(text), n_(size) {}

    void run() const
    {
        qsizetype i = 0;
        while ((i = find(i, "<")) < n_) {
            if (at(i, "<!--"))
                i = find(i + 4, "-->") + 3;
            else if (at(i, "<![CDATA["))
                i = find(i + 9, "]]>") + 3;
            else if (at(i, "<?"))
                i = find(i + 2, "?>") + 2;
            else if (at(i, "<!"))
                i = declarationEnd(i + 2) + 1;
            else
                i = tagEnd(i) + 1;
        }
    }

private:
    bool at(qsizetype i, const char *ascii) const
    {
        for (; *ascii; ++ascii, ++i)
            if (i >= n_ || p_[i] != Unit(*ascii))
                return false;
        return true;
    }
    qsizetype find(qsizetype i, const char *ascii) const
    {
        while (i < n_ && !at(i, ascii))
            ++i;
        return i < n_ ? i : n_;
    }
    // The '>' that ends a declaration, past quoted texts and an internal subset in brackets.
    qsizetype declarationEnd(qsizetype i) const
    {
        Unit quote = 0;
        int depth = 0;
        for (; i < n_; ++i) {
            const Unit c = p_[i];
            if (quote)
                quote = c == quote ? Unit(0) : quote;
            else if (c == Unit('"') || c == Unit('\''))
                quote = c;
            else if (c == Unit('['))
                ++depth;
            else if (c == Unit(']'))
                --depth;
            else if (c == Unit('>') && depth <= 0)
                break;
        }
        return i;
    }
    // The '>' that ends the tag starting at `start`, counting the attributes on the way.
    qsizetype tagEnd(qsizetype start) const
    {
        Unit quote = 0;
        int attributes = 0;
        qsizetype i = start + 1;
        for (; i < n_; ++i) {
            const Unit c = p_[i];
            if (quote) {
                quote = c == quote ? Unit(0) : quote;
            } else if (c == Unit('"') || c == Unit('\'')) {
                quote = c;
            } else if (c == Unit('=') && ++attributes > kMaxAttributes) {
                throw tooMany(start);
            } else if (c == Unit('>')) {
                break;
            }
        }
        return i;
    }
    PoolXmlError tooMany(qsizetype start) const
    {
        qint64 line = 1;
        qsizetype lineStart = 0;
        for (qsizetype i = 0; i < start; ++i)
            if (p_[i] == Unit('\n')) {
                ++line;
                lineStart = i + 1;
            }
        return damaged(line, start - lineStart + 1,
                       QStringLiteral("element ma więcej niż %1 atrybutów, czego plik pul recept nie zawiera")
                           .arg(kMaxAttributes));
    }

    const Unit *p_;
    qsizetype n_;
};

PoolXmlError tooLarge()
{
    return PoolXmlError(QStringLiteral("Plik XML jest za duży: ma ponad %1 MB, a program wczytuje pliki pul recept "
                                       "do %1 MB")
                            .arg(kMaxFileBytes >> 20));
}

// Refuses, quickly and before the XML reader takes it, a document too large to read and one
// that no pool file resembles (an element with too many attributes, as a damaged file).
void checkShape(const QByteArray &document)
{
    if (document.size() > kMaxFileBytes)
        throw tooLarge();
    // The tags are found in the units of the document's encoding: bytes for UTF-8 and the
    // one-byte encodings, 16-bit units for UTF-16.
    std::optional<QStringConverter::Encoding> wide = QStringConverter::encodingForData(document);
    if (!wide && document.startsWith(QByteArrayLiteral("\0<\0?")))
        wide = QStringConverter::Utf16BE;
    if (!wide && document.startsWith(QByteArrayLiteral("<\0?\0")))
        wide = QStringConverter::Utf16LE;
    if (wide && *wide != QStringConverter::Utf8) {
        QStringDecoder decode(*wide);
        const QString text = decode(document);
        TagScanner<char16_t>(reinterpret_cast<const char16_t *>(text.constData()), text.size()).run();
    } else {
        TagScanner<char>(document.constData(), document.size()).run();
    }
}

std::vector<RawRange> parse(QXmlStreamReader &reader)
{
    std::vector<RawRange> ranges;
    // Start elements arrive in document order, each before its children: the order in
    // which the ranges are listed.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() != kRangeElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        bool hasFirst = false;
        QString first = plainAttribute(attributes, kFirst, &hasFirst);
        if (!hasFirst)
            continue;
        ranges.push_back(RawRange{std::move(first), plainAttribute(attributes, kLast), plainAttribute(attributes, kCount)});
    }
    if (reader.hasError()) {
        throw PoolXmlError(QStringLiteral("Plik XML jest uszkodzony (wiersz %1, kolumna %2): %3")
                               .arg(reader.lineNumber())
                               .arg(reader.columnNumber())
                               .arg(reader.errorString()));
    }
    return ranges;
}

} // namespace

std::vector<RawRange> parseRanges(const QByteArray &document)
{
    checkShape(document);
    QXmlStreamReader reader(document);
    return parse(reader);
}

int rangeCount(const QString &text)
{
    const QString trimmed = textutil::trimControls(text);
    // Only an optional sign and decimal digits: no blanks inside, no other notation.
    bool digitsOnly = !trimmed.isEmpty();
    for (qsizetype i = 0; i < trimmed.size() && digitsOnly; ++i) {
        const QChar c = trimmed.at(i);
        digitsOnly = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                     (i == 0 && trimmed.size() > 1 && (c == QLatin1Char('+') || c == QLatin1Char('-')));
    }
    if (!digitsOnly)
        throw core::ConvertError(QStringLiteral("'%1' nie jest prawidłową liczbą całkowitą").arg(trimmed));
    return core::strToInt(trimmed);
}

void appendRanges(dataset::MemTable &VT, const std::vector<RawRange> &ranges)
{
    for (const RawRange &range : ranges) {
        VT.append();
        try {
            VT.fieldByName(QStringLiteral("Początkowy")).setValue(range.first);
            VT.fieldByName(QStringLiteral("Końcowy")).setValue(range.last.isNull() ? QVariant() : QVariant(range.last));
            VT.fieldByName(QStringLiteral("Ilość")).setValue(rangeCount(range.count));
        } catch (...) {
            VT.cancel();
            throw;
        }
        VT.post();
    }
}

void loadPoolFile(dataset::MemTable &VT, const QString &fileName)
{
    VT.close();
    VT.clear();
    VT.open();

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PoolXmlError(QStringLiteral("Nie można otworzyć pliku \"%1\": %2").arg(fileName, file.errorString()));
    // Read whole, but never more than the program can take: a file known to be larger is
    // not read at all.
    if (file.size() > kMaxFileBytes)
        throw tooLarge();
    const QByteArray document = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw PoolXmlError(QStringLiteral("Nie można odczytać pliku \"%1\": %2").arg(fileName, file.errorString()));
    appendRanges(VT, parseRanges(document));
}

} // namespace poolxml
