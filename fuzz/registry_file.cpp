// The settings file parser on arbitrary bytes. Beyond not crashing: a file that parses
// must take a change and parse again, with the changed value reading back as written and
// the other keys unchanged.
#include "registry/RegFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace registry;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const RegFile file = RegFile::parse(bytes);
    if (!file.ok())
        return 0;

    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Morvela");
    const QString other = QStringLiteral("HKEY_CURRENT_USER\\Software\\Other");
    const RegistryValue *before = file.value(other, QStringLiteral("A"));
    const RegistryValue copy = before ? *before : RegistryValue{};
    // The value written depends on the input, so that kinds and texts vary.
    const RegistryValue value = size % 3 == 0 ? integerValue(std::uint32_t(size))
        : size % 3 == 1 ? stringValue(QString::fromUtf8(bytes.left(40)))
                        : RegistryValue{std::uint32_t(size % 16), bytes.left(100)};

    for (const QByteArray &changed : {file.withValue(key, QStringLiteral("A"), value), file.withKey(key)}) {
        const RegFile again = RegFile::parse(changed);
        if (!again.ok() || !again.keyExists(key))
            std::abort();
        const RegistryValue *after = again.value(other, QStringLiteral("A"));
        if (bool(before) != bool(after) || (after && !(*after == copy)))
            std::abort();
    }
    const RegFile rewritten = RegFile::parse(file.withValue(key, QStringLiteral("A"), value));
    const RegistryValue *written = rewritten.value(key, QStringLiteral("A"));
    if (!written || !(*written == value))
        std::abort();
    return 0;
}
