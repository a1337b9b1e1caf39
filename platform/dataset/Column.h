#pragma once
// Compact typed storage of one column of a dataset's rows. Integers and booleans are kept as
// 64-bit numbers, blobs as QByteArray, texts packed one after another in one UTF-16 buffer
// (no allocation per value), with one NULL bit per row; a QVariant or QString is made only
// when a value is read through the generic accessors.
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
    void appendText(QStringView v);
    // Appends UTF-8 text (decoded straight into the column for ASCII).
    void appendUtf8(const char *data, qsizetype size);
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
    // Valid until the column changes.
    QStringView textAt(int row) const
    {
        return QStringView(chars_.data() + textStart_[row], textLen_[row]);
    }

private:
    enum class Kind { Int, Real, Text, Bytes, Time };
    static Kind kindOf(FieldType t);

    FieldType type_;
    Kind kind_;
    std::vector<qint64> ints_;
    std::vector<double> reals_;
    void setText(int row, QStringView v);
    // Text kind: the characters of all values, and each row's place in them. An edited value
    // is written at the end; the characters it replaced stay unused until the column clears.
    std::vector<char16_t> chars_;
    std::vector<quint64> textStart_;
    std::vector<quint32> textLen_;
    std::vector<QByteArray> bytes_;
    std::vector<QDateTime> times_;
    std::vector<bool> nulls_;
};

} // namespace dataset
