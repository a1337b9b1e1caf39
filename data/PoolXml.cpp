#include "data/PoolXml.h"

#include "data/TextTrim.h"
#include "dataset/MemTable.h"

#include <QFile>
#include <QXmlStreamReader>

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
    QXmlStreamReader reader(&file);
    const std::vector<RawRange> ranges = parse(reader);
    appendRanges(VT, ranges);
}

} // namespace poolxml
