#pragma once
// The one error the SQL layer raises: the engine's message (SQLite's own text for
// failures inside SQLite) and, where SQLite reported it, its result code.
#include "core/Error.h"

namespace sql {

class DatabaseError : public core::Error {
public:
    explicit DatabaseError(QString message, int code = 0)
        : core::Error(std::move(message)), code_(code) {}
    // SQLite's primary result code (e.g. 1 for SQLITE_ERROR), 0 for errors of this layer.
    int code() const noexcept { return code_; }

private:
    int code_;
};

} // namespace sql
