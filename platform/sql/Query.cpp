/*
 * Query keeps editable SQL lines. sync reparses the parameter names only when the text has
 * changed, resetting params_ and dropping the cached translation. execSQL and open have the
 * connection translate the synced text into statements, bind each statement's "?N" slots from
 * params_ and step them. open keeps the last statement as a cursor, holds the shared connection
 * and builds Fields that read straight from that statement. close hands the statement back to the
 * connection under its text key, so Fields must not be read after close.
 */
#include "sql/Query.h"

#include "sql/Connection.h"
#include "sql/Database.h"
#include "sql/DatabaseError.h"
#include "sql/Dialect.h"

#include <QHash>
#include <sqlite3.h>

namespace sql {

namespace {

void bindValue(sqlite3_stmt *s, int slot, const Param &p)
{
    const QVariant &v = p.value();
    // Checked before the type switch, so an invalid or null variant of any type binds NULL.
    if (p.isNull()) {
        sqlite3_bind_null(s, slot);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(s, slot, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(s, slot, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(s, slot, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // An empty array binds a zero-length blob, not NULL.
        if (b.isEmpty())
            sqlite3_bind_zeroblob(s, slot, 0);
        else
            sqlite3_bind_blob64(s, slot, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime: {
        // ISODateWithMs gives the "yyyy-MM-ddTHH:mm:ss.zzz" form that DateTime fields are stored
        // in.
        const QByteArray t = v.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
        sqlite3_bind_text(s, slot, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDate:
    case QMetaType::QTime: {
        const QByteArray t = v.toString().toUtf8(); // ISO text
        sqlite3_bind_text(s, slot, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    // Any other type, QString among them, binds as its toString() text.
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text64(s, slot, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
}

} // namespace

Query::Query(Database *database, QObject *parent)
    : QObject(parent), database_(database)
{
}

Query::~Query()
{
    close();
}

void Query::setDatabase(Database *database)
{
    // An open cursor belongs to the old database's connection, so it is closed before the switch.
    if (database != database_)
        close();
    database_ = database;
}

void Query::sync()
{
    // synced_ starts false, so the first call parses even an empty text.
    if (synced_ && sql_ == syncedSql_)
        return;
    // Queries made for one call (the stored-number test, for one) keep coming back with
    // the same text; their parameter names are parsed once.
    thread_local QHash<QString, QStringList> namesByText;
    const QString text = sql_.join(u'\n');
    auto it = namesByText.constFind(text);
    if (it == namesByText.constEnd()) {
        // Clearing once the cache holds more than 256 texts keeps its size bounded; being
        // thread_local, it needs no lock.
        if (namesByText.size() > 256)
            namesByText.clear();
        it = namesByText.insert(text, parameterNames(text));
    }
    params_.reset(*it);
    syncedSql_ = sql_;
    synced_ = true;
    // The cached translation was made from the old text and must not be reused.
    translation_.reset();
}

Params &Query::params()
{
    sync();
    return params_;
}

Connection &Query::connection() const
{
    if (!database_)
        throw DatabaseError(QStringLiteral("Zapytanie nie ma bazy danych"));
    return database_->connection();
}

sqlite3_stmt *Query::prepareAndBind(Connection &c, int statement)
{
    const QByteArray &text = translation_->statements[size_t(statement)];
    sqlite3_stmt *s = c.acquire(text);
    const int slotCount = sqlite3_bind_parameter_count(s);
    for (int slot = 1; slot <= slotCount; ++slot) {
        const char *name = sqlite3_bind_parameter_name(s, slot);
        // Only slots named "?N" are bound, with N counted from 1: "?3" takes params_.at(2). Slots
        // out of range stay unbound, which SQLite treats as NULL.
        if (!name || name[0] != '?')
            continue;
        const int i = atoi(name + 1) - 1;
        if (i >= 0 && i < params_.count())
            bindValue(s, slot, params_.at(i));
    }
    return s;
}

void Query::execSQL()
{
    close();
    sync();
    Connection &c = connection();
    // A translation is reused only while the text is unchanged and the connection marked it
    // cacheable.
    if (!translation_ || !translation_->cacheable)
        translation_ = c.translate(syncedSql_.join(u'\n'));
    const auto translation = translation_; // stays alive even if a statement changes the text's meaning
    rowsAffected_ = 0;
    for (size_t i = 0; i < translation->statements.size(); ++i) {
        sqlite3_stmt *s = prepareAndBind(c, int(i));
        int rc;
        // Rows that the statement returns are discarded.
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            // The error is read before the statement goes back to the connection.
            const DatabaseError error = c.lastError(rc);
            c.release(translation->statements[i], s);
            throw error;
        }
        // Overwritten for each statement, so the final count is the last statement's.
        rowsAffected_ = sqlite3_changes64(c.handle());
        c.release(translation->statements[i], s);
    }
}

void Query::open()
{
    close();
    sync();
    Connection &c = connection();
    if (!translation_ || !translation_->cacheable)
        translation_ = c.translate(syncedSql_.join(u'\n'));
    const auto translation = translation_;
    if (translation->statements.empty())
        throw DatabaseError(QStringLiteral("Pusta instrukcja SQL"));
    const size_t last = translation->statements.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        sqlite3_stmt *s = prepareAndBind(c, int(i));
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        // Read on every outcome but thrown only when the statement did not finish with
        // SQLITE_DONE.
        const DatabaseError error = c.lastError(rc);
        c.release(translation->statements[i], s);
        if (rc != SQLITE_DONE)
            throw error;
    }
    // Holding the shared connection keeps stmt_ valid while the cursor is open.
    openConnection_ = database_->sharedConnection();
    stmtKey_ = translation->statements[last];
    stmt_ = prepareAndBind(c, int(last));
    // Stepping before the columns are read lets expression columns take their type from the first
    // row; with no rows, eof_ is true and they stay Unknown.
    step();

    const int columns = sqlite3_column_count(stmt_);
    fields_.reserve(size_t(columns));
    for (int i = 0; i < columns; ++i) {
        int size = 0;
        const char *declared = sqlite3_column_decltype(stmt_, i);
        FieldType type = FieldType::Unknown;
        if (declared) {
            type = fieldTypeFromDeclared(QString::fromUtf8(declared), &size);
        } else if (!eof_) { // an expression: typed by its first value
            switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_INTEGER: type = FieldType::LargeInt; break;
            case SQLITE_FLOAT: type = FieldType::Float; break;
            case SQLITE_TEXT: type = FieldType::String; break;
            case SQLITE_BLOB: type = FieldType::Blob; break;
            default: break;
            }
        }
        // Each Field keeps the raw stmt_, so it reads the current row until close.
        fields_.push_back(Field(stmt_, i, QString::fromUtf8(sqlite3_column_name(stmt_, i)), type, size));
    }
}

void Query::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        eof_ = false;
    } else if (rc == SQLITE_DONE) {
        eof_ = true;
    } else {
        // close() drops openConnection_, so the error is taken from it first.
        const DatabaseError error = openConnection_->lastError(rc);
        close();
        throw error;
    }
}

void Query::next()
{
    // Does nothing when the query is closed or already at the end.
    if (!stmt_ || eof_)
        return;
    step();
}

void Query::releaseStatement()
{
    if (stmt_ && openConnection_)
        openConnection_->release(stmtKey_, stmt_);
    stmt_ = nullptr;
    stmtKey_.clear();
}

void Query::close()
{
    releaseStatement();
    fields_.clear();
    eof_ = true;
    // Reset after the statement has been released, since releasing needs the connection.
    openConnection_.reset();
}

// With duplicate column names, the first one matching case-insensitively wins.
const Field *Query::findField(const QString &name) const
{
    for (const Field &f : fields_)
        if (f.name().compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const Field &Query::fieldByName(const QString &name) const
{
    if (const Field *f = findField(name))
        return *f;
    throw DatabaseError(QStringLiteral("Nie znaleziono pola %1").arg(name));
}

} // namespace sql
