#include "sql/Field.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace sql {

FieldType fieldTypeFromDeclared(const QString &declared, int *size)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z_ ]+?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*\\d+\\s*)?\\))?\\s*$"));
    if (size)
        *size = 0;
    const auto m = re.match(declared);
    if (!m.hasMatch())
        return FieldType::Unknown;
    const QString name = m.captured(1).toLower();
    const int n = m.captured(2).toInt();
    if (name == u"integer" || name == u"int" || name == u"smallint" || name == u"shortint" || name == u"tinyint")
        return FieldType::Integer;
    if (name == u"bigint" || name == u"largeint" || name == u"autoinc")
        return FieldType::LargeInt;
    if (name == u"varchar" || name == u"char" || name == u"nvarchar" || name == u"nchar" || name == u"character"
        || name == u"string" || name == u"widestring") {
        if (size)
            *size = n;
        return FieldType::String;
    }
    if (name == u"text" || name == u"memo" || name == u"clob" || name == u"nclob")
        return FieldType::Memo;
    if (name == u"image" || name == u"blob" || name == u"graphic" || name == u"bytes")
        return FieldType::Blob;
    if (name == u"boolean" || name == u"bool")
        return FieldType::Boolean;
    if (name == u"timestamp" || name == u"datetime" || name == u"date" || name == u"time")
        return FieldType::DateTime;
    if (name == u"float" || name == u"double" || name == u"real" || name == u"numeric" || name == u"decimal"
        || name == u"double precision")
        return FieldType::Float;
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
    if (sqlite3_column_type(stmt_, index_) == SQLITE_TEXT) {
        const QString t = asString().trimmed();
        return t.compare(u"true", Qt::CaseInsensitive) == 0 || (t.toLongLong() != 0);
    }
    return sqlite3_column_int64(stmt_, index_) != 0;
}

QString Field::asString() const
{
    if (type_ == FieldType::Boolean && sqlite3_column_type(stmt_, index_) != SQLITE_NULL)
        return asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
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
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(t.replace(u' ', u'T'), Qt::ISODateWithMs);
    return d;
}

const char *Field::utf8Data() const
{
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
