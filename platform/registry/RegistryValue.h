#pragma once
// One typed registry value: its kind and its raw data, laid out as the registry keeps it
// (strings in UTF-16LE with their terminating NUL, 32-bit integers little-endian).
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace registry {

// Value kinds, numbered as in the registry (REG_NONE, REG_SZ, REG_EXPAND_SZ, ...).
// Any other number is a kind some other tool wrote; it is kept as it stands.
namespace kind {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t String = 1;       // REG_SZ
inline constexpr std::uint32_t ExpandString = 2; // REG_EXPAND_SZ
inline constexpr std::uint32_t Binary = 3;       // REG_BINARY
inline constexpr std::uint32_t Integer = 4;      // REG_DWORD, little-endian
} // namespace kind

struct RegistryValue {
    std::uint32_t kind = kind::None;
    QByteArray data;

    bool operator==(const RegistryValue &) const = default;
};

// A string value: UTF-16LE code units followed by a terminating NUL.
RegistryValue stringValue(const QString &text, std::uint32_t valueKind = kind::String);
// A 32-bit integer value.
RegistryValue integerValue(std::uint32_t number);

// The text held by string data: the UTF-16LE units up to the first NUL (or the end).
QString textOf(const QByteArray &data);

} // namespace registry
