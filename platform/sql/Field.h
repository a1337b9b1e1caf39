#pragma once
// Field types of query results and the typed field of an open query's current row.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;

namespace sql {

enum class FieldType {
    Unknown,
    Integer,  // integer: 32-bit signed
    LargeInt, // bigint, and integer values of expressions
    Float,
    String,   // varchar(n), char(n): size() is n; text values of expressions (size 0)
    Memo,     // TEXT: text of any length
    Blob,     // IMAGE, BLOB: bytes of any length
    Boolean,  // boolean: stored as 1 / 0
    DateTime, // TIMESTAMP: stored as ISO text "yyyy-MM-ddTHH:mm:ss.zzz"
};

// Maps a declared column type ("varchar(30)", "TEXT", "IMAGE", ...) to a field type and
// its declared size (0 where the type has none).
FieldType fieldTypeFromDeclared(const QString &declared, int *size = nullptr);

// One column of an open query. Its value is the column's value in the query's current
// row; reading it after the query moved on gives the new row's value. The accessors
// convert like the engine would; a NULL reads as 0, false, the empty text or bytes.
class Field {
public:
    const QString &name() const { return name_; }
    FieldType type() const { return type_; }
    int size() const { return size_; }
    int index() const { return index_; }

    bool isNull() const;
    QVariant value() const; // typed by type(); an invalid QVariant for NULL
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    QString asString() const;
    QByteArray asBytes() const;
    QDateTime asDateTime() const;

    // Raw access for fast readers: the UTF-8 bytes of a text value (valid until the
    // query moves on) and its byte length.
    const char *utf8Data() const;
    int byteSize() const;

private:
    friend class Query;
    Field(sqlite3_stmt *stmt, int index, QString name, FieldType type, int size)
        : stmt_(stmt), index_(index), name_(std::move(name)), type_(type), size_(size) {}

    sqlite3_stmt *stmt_;
    int index_;
    QString name_;
    FieldType type_;
    int size_;
};

} // namespace sql
