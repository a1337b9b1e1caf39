#pragma once
// The one error the SQL layer raises: the engine's message (for failures inside SQLite a
// Polish sentence followed by SQLite's own text) and, where SQLite reported it, its
// result code.
#include "core/Error.h"

namespace sql {

class DatabaseError : public core::Error {
public:
    explicit DatabaseError(QString message, int code = 0)
        : core::Error(std::move(message)), code_(code) {}
    // A failure inside SQLite: a sentence of ours, then SQLite's own (English) text.
    static DatabaseError fromEngine(const QString &detail, int code)
    {
        return DatabaseError(QStringLiteral("Błąd bazy danych: ") + detail, code);
    }
    // SQLite's primary result code (e.g. 1 for SQLITE_ERROR), 0 for errors of this layer.
    int code() const noexcept { return code_; }

private:
    int code_;
};

} // namespace sql
