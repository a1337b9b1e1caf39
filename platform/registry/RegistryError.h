#pragma once
// Errors of the registry layer. The texts are those of the registry access the program
// was written against, with the value's name in place of %s.
#include "core/Error.h"

namespace registry {

class RegistryError : public core::Error {
public:
    using core::Error::Error;

    // A value of another kind than the one asked for.
    static RegistryError invalidDataType(const QString &name)
    {
        return RegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
    }
    // A value that cannot be read into what was asked for (missing, or too long).
    static RegistryError failedToGetData(const QString &name)
    {
        return RegistryError(QStringLiteral("Failed to get data for '%1'").arg(name));
    }
    // A value that cannot be stored.
    static RegistryError failedToSetData(const QString &name)
    {
        return RegistryError(QStringLiteral("Failed to set data for '%1'").arg(name));
    }
};

} // namespace registry
