#pragma once
// Compact typed storage of one column of a dataset's rows. Integers and booleans are kept as
// 64-bit numbers, texts as QString, blobs as QByteArray, with one NULL bit per row; a QVariant
// is made only when a value is read through the generic accessors.
#include "dataset/Field.h"

#include <vector>

namespace dataset {

class Column {
public:
    explicit Column(FieldType type = FieldType::String);

    FieldType type() const { return type_; }
    int size() const { return static_cast<int>(nulls_.size()); }
    void reserve(int rows);
    void clear();

    // Fast appends for loaders; the value must already suit the column type.
    void appendNull();
    void appendInt(qint64 v);
    void appendDouble(double v);
    void appendText(QString v);
    void appendBytes(QByteArray v);
    void appendDateTime(QDateTime v);
    // Appends a value already converted by coerceValue() to this column's type.
    void append(const QVariant &canonical);

    bool isNull(int row) const { return nulls_[row]; }
    QVariant get(int row) const;
    void set(int row, const QVariant &canonical);
    void erase(int row);

    // Typed reads without a QVariant (row must not be NULL).
    qint64 intAt(int row) const { return ints_[row]; }
    const QString &textAt(int row) const { return texts_[row]; }

private:
    enum class Kind { Int, Real, Text, Bytes, Time };
    static Kind kindOf(FieldType t);

    FieldType type_;
    Kind kind_;
    std::vector<qint64> ints_;
    std::vector<double> reals_;
    std::vector<QString> texts_;
    std::vector<QByteArray> bytes_;
    std::vector<QDateTime> times_;
    std::vector<bool> nulls_;
};

} // namespace dataset
