#pragma once
// Fields of a dataset: one Field object per column (never one per row or per value).
// A Field reads and writes the value of its column in the dataset's current row; while the
// dataset is in edit or insert state that is the row's edit buffer.
//
// Values travel as QVariant; NULL is an invalid QVariant (QVariant()). The value types are:
//   Integer  -> int          LargeInt -> qlonglong     Boolean -> bool
//   String   -> QString (cut to size() characters when size() > 0)
//   Memo     -> QString      Blob     -> QByteArray    Float   -> double
//   DateTime -> QDateTime
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace dataset {

class DataSet;

enum class FieldType { Integer, LargeInt, Boolean, String, Memo, Blob, Float, DateTime };

// Definition of a field: what a dataset's fields are made from when it opens.
struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;          // characters for String; 0 = no limit
    bool required = false; // post refuses a NULL value

    bool operator==(const FieldDef &) const = default;
};

// Converts a value to the canonical representation of a field type (see above).
// NULL stays NULL. Throws core::ConvertError when the value does not convert.
QVariant coerceValue(const QVariant &value, FieldType type, int size = 0);

class Field {
public:
    Field(DataSet &owner, int index, FieldDef def);

    const QString &name() const { return def_.name; }
    FieldType type() const { return def_.type; }
    int size() const { return def_.size; }
    bool required() const { return def_.required; }
    const FieldDef &def() const { return def_; }
    int index() const { return index_; }
    DataSet &dataSet() const { return *owner_; }

    // The value in the current row (the edit buffer while editing). Throws DataSetError when
    // the dataset is closed or has no current row (reads of an empty dataset give NULL).
    QVariant value() const;
    bool isNull() const { return !value().isValid(); }
    // The value as the row was read or last posted (the old value of the update statements).
    QVariant oldValue() const;

    // Text: NULL gives "", booleans "True"/"False", numbers in decimal.
    QString asString() const;
    // Integer: NULL gives 0; text converts by core::strToInt (ConvertError otherwise).
    int asInteger() const;
    qint64 asLargeInt() const;
    // Boolean: NULL gives false; numbers are true when non-zero; text "True"/"T"/"Y"/"1" etc.
    bool asBoolean() const;
    double asFloat() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // Writes need the dataset in edit or insert state (DataSetError otherwise). The value is
    // converted to the field's type; a String longer than size() is cut to size() characters.
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }
    void setAsString(const QString &text) { setValue(text); }
    void setAsInteger(int v) { setValue(v); }
    void setAsBoolean(bool v) { setValue(v); }
    void setAsBytes(const QByteArray &bytes) { setValue(bytes); }

private:
    DataSet *owner_;
    int index_;
    FieldDef def_;
};

// Reads a QVariant the way Field::asString does (shared with views that read rows directly).
QString variantToText(const QVariant &value);
bool variantToBool(const QVariant &value);

} // namespace dataset
