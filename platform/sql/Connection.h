#pragma once
// One open SQLite database file with the program's settings (WAL journal, Polish
// collation, case-sensitive LIKE) and a cache of prepared statements and translated
// texts. Shared by every Database on the same folder; not for use by callers outside
// the SQL layer.
#include "sql/DatabaseError.h"
#include "sql/Dialect.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct UCollator;

namespace sql {

class Connection {
public:
    // Opens (creating it when missing) the database file. A file that cannot be opened
    // raises nothing here: every statement tries again and raises DatabaseError with the
    // reason until it succeeds.
    explicit Connection(const QString &filePath);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The open file; nullptr while it cannot be opened.
    sqlite3 *handle() const { return db_; }
    const QString &filePath() const { return filePath_; }

    std::shared_ptr<const Translation> translate(const QString &text);

    // A prepared statement for the UTF-8 text, from the cache or freshly prepared;
    // give it back with release(). Throws DatabaseError when it can't be prepared.
    sqlite3_stmt *acquire(const QByteArray &sql);
    void release(const QByteArray &sql, sqlite3_stmt *stmt);

    // The error for SQLite's result code rc with the connection's current message: a file
    // held by another program says so in words of its own.
    DatabaseError lastError(int rc) const;

    // Throws DatabaseError with SQLite's current message for the result code.
    [[noreturn]] void raise(int rc) const;

    // Runs a statement without parameters; throws DatabaseError.
    void exec(const char *sql);

    // Why the file could not be opened when the connection was made; nullptr once it is open.
    const DatabaseError *openFailure() const { return openFailure_ ? &*openFailure_ : nullptr; }

private:
    // The error for SQLite's result code rc with its text detail (see lastError()).
    DatabaseError engineError(const QString &detail, int rc) const;
    void open();
    void ensureOpen();
    bool tableIsLocalized(const QString &table);

    sqlite3 *db_ = nullptr;
    QString filePath_;
    UCollator *collator_ = nullptr;
    QHash<QByteArray, std::vector<sqlite3_stmt *>> statements_;
    int cachedStatements_ = 0;
    QHash<QString, std::shared_ptr<const Translation>> translations_;
    std::optional<DatabaseError> openFailure_;
};

} // namespace sql
