/*
 * Reads one column of a prepared SQLite statement's current row, converting it by the column's
 * declared type. fieldTypeFromDeclared() turns a declared type text such as 'VARCHAR(40)' into a
 * FieldType and size. Every accessor reads column index_ of stmt_, so each must be called while
 * the statement still stands on the row being read.
 */
#include "sql/Field.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace sql {

namespace {

struct DeclaredType {
    const char16_t *name; // lower case, as declared without its size
    FieldType type;
};

// The declared column types the program's tables and the engine's own names use.
constexpr DeclaredType declaredTypes[] = {
    {u"integer", FieldType::Integer},
    {u"int", FieldType::Integer},
    {u"smallint", FieldType::Integer},
    {u"shortint", FieldType::Integer},
    {u"tinyint", FieldType::Integer},
    {u"bigint", FieldType::LargeInt},
    {u"largeint", FieldType::LargeInt},
    {u"autoinc", FieldType::LargeInt},
    {u"varchar", FieldType::String},
    {u"char", FieldType::String},
    {u"nvarchar", FieldType::String},
    {u"nchar", FieldType::String},
    {u"character", FieldType::String},
    {u"string", FieldType::String},
    {u"widestring", FieldType::String},
    {u"text", FieldType::Memo},
    {u"memo", FieldType::Memo},
    {u"clob", FieldType::Memo},
    {u"nclob", FieldType::Memo},
    {u"image", FieldType::Blob},
    {u"blob", FieldType::Blob},
    {u"graphic", FieldType::Blob},
    {u"bytes", FieldType::Blob},
    {u"boolean", FieldType::Boolean},
    {u"bool", FieldType::Boolean},
    {u"timestamp", FieldType::DateTime},
    {u"datetime", FieldType::DateTime},
    {u"date", FieldType::DateTime},
    {u"time", FieldType::DateTime},
    {u"float", FieldType::Float},
    {u"double", FieldType::Float},
    {u"real", FieldType::Float},
    {u"numeric", FieldType::Float},
    {u"decimal", FieldType::Float},
    {u"double precision", FieldType::Float},
};

} // namespace

FieldType fieldTypeFromDeclared(const QString &declared, int *size)
{
    // The name may hold spaces, as in 'double precision', but no digits, so 'int8' is Unknown; a
    // second number, as in numeric(10,2), is accepted and ignored.
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z_ ]+?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*\\d+\\s*)?\\))?\\s*$"));
    if (size)
        *size = 0;
    const auto m = re.match(declared);
    if (!m.hasMatch())
        return FieldType::Unknown;
    const QString name = m.captured(1).toLower();
    for (const DeclaredType &t : declaredTypes) {
        if (name != QStringView(t.name))
            continue;
        // Only text columns carry their declared size.
        if (size && t.type == FieldType::String)
            *size = m.captured(2).toInt();
        return t.type;
    }
    return FieldType::Unknown;
}

bool Field::isNull() const
{
    return sqlite3_column_type(stmt_, index_) == SQLITE_NULL;
}

int Field::asInteger() const
{
    return static_cast<int>(sqlite3_column_int64(stmt_, index_));
}

qint64 Field::asLargeInt() const
{
    return sqlite3_column_int64(stmt_, index_);
}

double Field::asFloat() const
{
    return sqlite3_column_double(stmt_, index_);
}

bool Field::asBoolean() const
{
    // Text is true when it is 'true' in any case or a non-zero integer, so 'yes' and '1.5' are
    // false; for other storage, NULL reads as 0 and so as false.
    if (sqlite3_column_type(stmt_, index_) == SQLITE_TEXT) {
        const QString t = asString().trimmed();
        return t.compare(u"true", Qt::CaseInsensitive) == 0 || (t.toLongLong() != 0);
    }
    return sqlite3_column_int64(stmt_, index_) != 0;
}

QString Field::asString() const
{
    // A Boolean column reads as True or False whatever its storage; NULL reads as an empty string.
    if (type_ == FieldType::Boolean && sqlite3_column_type(stmt_, index_) != SQLITE_NULL)
        return asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    // The byte count is read after the text, so it measures the UTF-8 text SQLite just produced.
    const char *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, index_));
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, index_));
}

QByteArray Field::asBytes() const
{
    const void *p = sqlite3_column_blob(stmt_, index_);
    return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt_, index_));
}

QDateTime Field::asDateTime() const
{
    if (isNull())
        return {};
    QString t = asString();
    // The second try turns every space into 'T', which accepts the space-separated form SQLite's
    // date functions write.
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(t.replace(u' ', u'T'), Qt::ISODateWithMs);
    return d;
}

const char *Field::utf8Data() const
{
    // The pointer is SQLite's own, valid until the statement steps, resets or converts this column
    // again.
    return reinterpret_cast<const char *>(sqlite3_column_text(stmt_, index_));
}

int Field::byteSize() const
{
    return sqlite3_column_bytes(stmt_, index_);
}

QVariant Field::value() const
{
    const int stored = sqlite3_column_type(stmt_, index_);
    if (stored == SQLITE_NULL)
        return {};
    // The declared type wins, so an integer stored in a Float column comes back as a double.
    switch (type_) {
    case FieldType::Integer: return asInteger();
    case FieldType::LargeInt: return asLargeInt();
    case FieldType::Float: return asFloat();
    case FieldType::String:
    case FieldType::Memo: return asString();
    case FieldType::Blob: return asBytes();
    case FieldType::Boolean: return asBoolean();
    case FieldType::DateTime: return asDateTime();
    case FieldType::Unknown: break;
    }
    switch (stored) {
    case SQLITE_INTEGER: return asLargeInt();
    case SQLITE_FLOAT: return asFloat();
    case SQLITE_BLOB: return asBytes();
    default: return asString();
    }
}

} // namespace sql
