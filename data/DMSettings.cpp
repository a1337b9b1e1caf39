// The settings store of the data module: named values in the current user's registry key.
// Every call opens the key, does its one read or write and closes it again, so a read
// always sees the last write, also one made by another program.
#include "data/DMUnit.h"

#include "data/SettingNames.h"
#include "registry/RegistryStore.h"

namespace {

// The value, or the default when the key or the value is missing. A value of another kind
// raises the registry error. A read never creates the key.
template <typename T, typename Read> T readSetting(const QString &Name, T Default, Read read)
{
    T result = std::move(Default);
    registry::RegistryStore reg;
    if (reg.keyExists(settings::RegistryKey) && reg.openKey(settings::RegistryKey, false)) {
        if (reg.valueExists(Name))
            result = read(reg);
        reg.closeKey();
    }
    return result;
}

} // namespace

bool TDM::ReadBoolSetting(const QString &Name, bool Default) const
{
    return readSetting(Name, Default, [&Name](registry::RegistryStore &reg) { return reg.readBool(Name); });
}

QString TDM::ReadStringSetting(const QString &Name, const QString &Default) const
{
    return readSetting(Name, Default, [&Name](registry::RegistryStore &reg) { return reg.readString(Name); });
}

// The key is created when missing; when it can be neither opened nor created, the write
// raises "Failed to set data for '<name>'".
void TDM::WriteBoolSetting(const QString &Name, bool Value)
{
    registry::RegistryStore reg;
    reg.openKey(settings::RegistryKey, true);
    reg.writeBool(Name, Value);
    reg.closeKey();
}

void TDM::WriteStringSetting(const QString &Name, const QString &Value)
{
    registry::RegistryStore reg;
    reg.openKey(settings::RegistryKey, true);
    reg.writeString(Name, Value);
    reg.closeKey();
}
