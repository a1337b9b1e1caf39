/*
 * Builds and reads the raw data of values: strings as little-endian UTF-16 units ending in a NUL
 * unit, integers as four little-endian bytes.
 */
#include "registry/RegistryValue.h"

namespace registry {

RegistryValue stringValue(const QString &text, std::uint32_t valueKind)
{
    RegistryValue v;
    v.kind = valueKind;
    // One two-byte unit per QChar plus the closing NUL unit, so "ab" gives 6 bytes.
    v.data.resize((text.size() + 1) * 2);
    char *out = v.data.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        *out++ = char(u & 0xff);
        *out++ = char(u >> 8);
    }
    *out++ = 0;
    *out = 0;
    return v;
}

RegistryValue integerValue(std::uint32_t number)
{
    RegistryValue v;
    v.kind = kind::Integer;
    v.data.resize(4);
    // Lowest byte first, so 1 gives the bytes 01 00 00 00.
    for (int i = 0; i < 4; ++i)
        v.data[i] = char((number >> (8 * i)) & 0xff);
    return v;
}

QString textOf(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    // An odd last byte belongs to no unit and is ignored; the text ends at the first NUL unit.
    const qsizetype units = data.size() / 2;
    QString text;
    text.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
        if (u == 0)
            break;
        text.append(QChar(u));
    }
    return text;
}

} // namespace registry
