#include "sql/Connection.h"

#include "sql/DatabaseError.h"
#include "sql/FileLocks.h"
#include "sql/OpenFailure.h"

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace sql {

namespace {

// Statements kept prepared per connection; more are finalized when given back.
constexpr int maxCachedStatements = 128;

int comparePolish(void *collator, int lenA, const void *a, int lenB, const void *b)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator *>(collator), static_cast<const char *>(a), lenA,
                                                static_cast<const char *>(b), lenB, &status);
    if (U_FAILURE(status)) { // malformed UTF-8: fall back to byte order so the order stays total
        const int c = memcmp(a, b, size_t(std::min(lenA, lenB)));
        return c != 0 ? c : lenA - lenB;
    }
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// How long the opening waits for another program that holds the file, trying again
// without blocking and keeping the window painted meanwhile; and how long a statement
// waits later on.
constexpr int openWaitMs = 3000;
constexpr int statementBusyTimeoutMs = 2000;

// Lets the window repaint while the opening waits; user input waits until it is done.
void pauseKeepingWindowPainted()
{
    if (auto *app = QCoreApplication::instance(); app && app->thread() == QThread::currentThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(25);
}

} // namespace

Connection::Connection(const QString &filePath)
    : filePath_(filePath)
{
    // A folder that cannot hold the file (read-only, say) does not stop the opening: the
    // first statement reports why the file cannot be used, as the engine's tables do.
    try {
        open();
    } catch (const DatabaseError &e) {
        openFailure_.emplace(e);
    }
}

void Connection::open()
{
    installFileLocks();
    const int rc = sqlite3_open_v2(filePath_.toUtf8().constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString detail = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(openFailureMessage(filePath_, detail), rc & 0xff);
    }
    sqlite3_extended_result_codes(db_, 0);

    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open("pl", &status);
    if (U_FAILURE(status)) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        collator_ = nullptr;
        throw DatabaseError(QStringLiteral("Nie można przygotować polskiego porządku sortowania (%1)")
                                .arg(QString::fromLatin1(u_errorName(status))));
    }
    sqlite3_create_collation_v2(db_, polishCollation, SQLITE_UTF8, collator_, comparePolish, nullptr);

    // WAL: readers and the writer don't block each other. NORMAL sync is what WAL is meant
    // to run with: a commit is atomic and survives a crash of the program. LIKE compares
    // characters exactly, as the engine's SQL does.
    static const char *const setup[] = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                                        "PRAGMA case_sensitive_like=ON"};
    // Another program holding the file is waited for without blocking, so that the window
    // goes on painting and the user hears within seconds what holds the start.
    sqlite3_busy_timeout(db_, 0);
    const QDeadlineTimer deadline(openWaitMs);
    int failed = SQLITE_OK;
    for (const char *statement : setup) {
        while ((failed = sqlite3_exec(db_, statement, nullptr, nullptr, nullptr)) == SQLITE_BUSY
               && !deadline.hasExpired())
            pauseKeepingWindowPainted();
        if (failed != SQLITE_OK)
            break;
    }
    if (failed != SQLITE_OK) {
        const QString detail = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        ucol_close(collator_);
        collator_ = nullptr;
        const int code = failed & 0xff;
        throw DatabaseError(code == SQLITE_BUSY ? fileInUseMessage(filePath_, detail, true)
                                                : openFailureMessage(filePath_, detail),
                            code);
    }
    sqlite3_busy_timeout(db_, statementBusyTimeoutMs);
    openFailure_.reset();
}

void Connection::ensureOpen()
{
    if (!db_)
        open();
}

Connection::~Connection()
{
    for (auto &list : statements_)
        for (sqlite3_stmt *s : list)
            sqlite3_finalize(s);
    if (db_)
        sqlite3_close_v2(db_);
    if (collator_)
        ucol_close(collator_);
}

void Connection::raise(int rc) const
{
    throw lastError(rc);
}

DatabaseError Connection::lastError(int rc) const
{
    return engineError(QString::fromUtf8(sqlite3_errmsg(db_)), rc);
}

DatabaseError Connection::engineError(const QString &detail, int rc) const
{
    if ((rc & 0xff) == SQLITE_BUSY)
        return DatabaseError(fileInUseMessage(filePath_, detail, false), SQLITE_BUSY);
    return DatabaseError::fromEngine(detail, rc & 0xff);
}

void Connection::exec(const char *sql)
{
    ensureOpen();
    char *err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw engineError(message, rc);
    }
}

bool Connection::tableIsLocalized(const QString &table)
{
    sqlite3_stmt *s = acquire("select sql from sqlite_master where type='table' and name=?1 collate nocase");
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    bool localized = false;
    if (sqlite3_step(s) == SQLITE_ROW) {
        const QString create = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        localized = create.contains(QStringLiteral("COLLATE ") + QLatin1StringView(polishCollation), Qt::CaseInsensitive);
    }
    release("select sql from sqlite_master where type='table' and name=?1 collate nocase", s);
    return localized;
}

std::shared_ptr<const Translation> Connection::translate(const QString &text)
{
    auto it = translations_.constFind(text);
    if (it != translations_.constEnd())
        return *it;
    auto t = std::make_shared<const Translation>(
        translateSql(text, [this](const QString &table) { return tableIsLocalized(table); }));
    if (t->cacheable) {
        if (translations_.size() > 256)
            translations_.clear();
        translations_.insert(text, t);
    }
    return t;
}

sqlite3_stmt *Connection::acquire(const QByteArray &sql)
{
    ensureOpen();
    auto it = statements_.find(sql);
    if (it != statements_.end() && !it->empty()) {
        sqlite3_stmt *s = it->back();
        it->pop_back();
        --cachedStatements_;
        return s;
    }
    sqlite3_stmt *s = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        raise(rc);
    }
    if (!s) // only blanks or a comment
        throw DatabaseError(QStringLiteral("Pusta instrukcja SQL"));
    return s;
}

void Connection::release(const QByteArray &sql, sqlite3_stmt *stmt)
{
    if (!stmt)
        return;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (cachedStatements_ >= maxCachedStatements) {
        sqlite3_finalize(stmt);
        return;
    }
    statements_[sql].push_back(stmt);
    ++cachedStatements_;
}

} // namespace sql
