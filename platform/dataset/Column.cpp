#include "dataset/Column.h"

namespace dataset {

Column::Kind Column::kindOf(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Boolean: return Kind::Int;
    case FieldType::Float: return Kind::Real;
    case FieldType::String:
    case FieldType::Memo: return Kind::Text;
    case FieldType::Blob: return Kind::Bytes;
    case FieldType::DateTime: return Kind::Time;
    }
    return Kind::Text;
}

Column::Column(FieldType type) : type_(type), kind_(kindOf(type)) {}

void Column::reserve(int rows)
{
    nulls_.reserve(rows);
    switch (kind_) {
    case Kind::Int: ints_.reserve(rows); break;
    case Kind::Real: reals_.reserve(rows); break;
    case Kind::Text: texts_.reserve(rows); break;
    case Kind::Bytes: bytes_.reserve(rows); break;
    case Kind::Time: times_.reserve(rows); break;
    }
}

void Column::clear()
{
    ints_.clear();
    reals_.clear();
    texts_.clear();
    bytes_.clear();
    times_.clear();
    nulls_.clear();
}

void Column::appendNull()
{
    switch (kind_) {
    case Kind::Int: ints_.push_back(0); break;
    case Kind::Real: reals_.push_back(0); break;
    case Kind::Text: texts_.emplace_back(); break;
    case Kind::Bytes: bytes_.emplace_back(); break;
    case Kind::Time: times_.emplace_back(); break;
    }
    nulls_.push_back(true);
}

void Column::appendInt(qint64 v) { ints_.push_back(v); nulls_.push_back(false); }
void Column::appendDouble(double v) { reals_.push_back(v); nulls_.push_back(false); }
void Column::appendText(QString v) { texts_.push_back(std::move(v)); nulls_.push_back(false); }
void Column::appendBytes(QByteArray v) { bytes_.push_back(std::move(v)); nulls_.push_back(false); }
void Column::appendDateTime(QDateTime v) { times_.push_back(std::move(v)); nulls_.push_back(false); }

void Column::append(const QVariant &canonical)
{
    appendNull();
    set(size() - 1, canonical);
}

QVariant Column::get(int row) const
{
    if (nulls_[row])
        return {};
    switch (type_) {
    case FieldType::Integer: return QVariant(static_cast<int>(ints_[row]));
    case FieldType::LargeInt: return QVariant(static_cast<qlonglong>(ints_[row]));
    case FieldType::Boolean: return QVariant(ints_[row] != 0);
    case FieldType::Float: return QVariant(reals_[row]);
    case FieldType::String:
    case FieldType::Memo: return QVariant(texts_[row]);
    case FieldType::Blob: return QVariant(bytes_[row]);
    case FieldType::DateTime: return QVariant(times_[row]);
    }
    return {};
}

void Column::set(int row, const QVariant &canonical)
{
    const bool null = !canonical.isValid();
    nulls_[row] = null;
    switch (kind_) {
    case Kind::Int:
        ints_[row] = null ? 0 : (type_ == FieldType::Boolean ? (canonical.toBool() ? 1 : 0)
                                                             : canonical.toLongLong());
        break;
    case Kind::Real: reals_[row] = null ? 0 : canonical.toDouble(); break;
    case Kind::Text: texts_[row] = null ? QString() : canonical.toString(); break;
    case Kind::Bytes: bytes_[row] = null ? QByteArray() : canonical.toByteArray(); break;
    case Kind::Time: times_[row] = null ? QDateTime() : canonical.toDateTime(); break;
    }
}

void Column::erase(int row)
{
    switch (kind_) {
    case Kind::Int: ints_.erase(ints_.begin() + row); break;
    case Kind::Real: reals_.erase(reals_.begin() + row); break;
    case Kind::Text: texts_.erase(texts_.begin() + row); break;
    case Kind::Bytes: bytes_.erase(bytes_.begin() + row); break;
    case Kind::Time: times_.erase(times_.begin() + row); break;
    }
    nulls_.erase(nulls_.begin() + row);
}

} // namespace dataset
