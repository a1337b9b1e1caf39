// Fuzz target for the XML pool file reader: any bytes must parse or fail with its error,
// without a crash, a hang or a sanitizer report; every range found carries its first number,
// and the ranges go into a range table row by row until a count fails to convert.
#include "data/PoolXml.h"
#include "dataset/MemTable.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::vector<poolxml::RawRange> ranges;
    try {
        ranges = poolxml::parseRanges(bytes);
    } catch (const poolxml::PoolXmlError &) {
        return 0;
    }
    size_t convertible = 0;
    for (const poolxml::RawRange &r : ranges) {
        if (r.first.isNull())
            std::abort(); // a range is made by its first number
        try {
            poolxml::rangeCount(r.count);
        } catch (const core::ConvertError &) {
            break;
        }
        ++convertible;
    }

    dataset::MemTable vt(QStringLiteral("VT"));
    vt.fieldDefs().add(QStringLiteral("Początkowy"), dataset::FieldType::String, 30, false);
    vt.fieldDefs().add(QStringLiteral("Końcowy"), dataset::FieldType::String, 30, false);
    vt.fieldDefs().add(QStringLiteral("Ilość"), dataset::FieldType::Integer, 0, false);
    vt.open();
    try {
        poolxml::appendRanges(vt, ranges);
    } catch (const core::ConvertError &) {
    }
    if (static_cast<size_t>(vt.recordCount()) != convertible || vt.isEditing())
        std::abort(); // every range before the first bad count, and nothing pending
    return 0;
}
