/*
 * Stores one field's values column-wise, each row's value in the vector its storage kind selects,
 * with a parallel null flag. Integer, LargeInt and Boolean share the integer vector; String and
 * Memo share one UTF-16 buffer addressed by a start and length per row. Every append and erase
 * touches both the kind's vector and nulls_, so their row counts stay equal. set writes a QVariant
 * into a row that exists already, so append creates the row with appendNull first; get turns a row
 * back into a QVariant of the field's own type.
 */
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
    // Reached only for a value outside the enum's listed types, which is stored as text.
    return Kind::Text;
}

Column::Column(FieldType type) : type_(type), kind_(kindOf(type)) {}

// Text reserves only the per-row start and length, not chars_, whose size depends on the lengths
// of the texts.
void Column::reserve(int rows)
{
    nulls_.reserve(rows);
    switch (kind_) {
    case Kind::Int: ints_.reserve(rows); break;
    case Kind::Real: reals_.reserve(rows); break;
    case Kind::Text:
        textStart_.reserve(rows);
        textLen_.reserve(rows);
        break;
    case Kind::Bytes: bytes_.reserve(rows); break;
    case Kind::Time: times_.reserve(rows); break;
    }
}

// Only chars_ gives its memory back; the other vectors keep their capacity for the next load.
void Column::clear()
{
    ints_.clear();
    reals_.clear();
    chars_.clear();
    chars_.shrink_to_fit();
    textStart_.clear();
    textLen_.clear();
    bytes_.clear();
    times_.clear();
    nulls_.clear();
}

// Each kind gets a placeholder (0 or an empty value) so positions in its vector match nulls_; a
// null text is an empty span at the buffer's end.
void Column::appendNull()
{
    switch (kind_) {
    case Kind::Int: ints_.push_back(0); break;
    case Kind::Real: reals_.push_back(0); break;
    case Kind::Text:
        textStart_.push_back(chars_.size());
        textLen_.push_back(0);
        break;
    case Kind::Bytes: bytes_.emplace_back(); break;
    case Kind::Time: times_.emplace_back(); break;
    }
    nulls_.push_back(true);
}

void Column::appendInt(qint64 v) { ints_.push_back(v); nulls_.push_back(false); }
void Column::appendDouble(double v) { reals_.push_back(v); nulls_.push_back(false); }
// The span starts at the buffer's current end: with 10 characters stored, "abc" gets start 10,
// length 3, and the buffer grows to 13.
void Column::appendText(QStringView v)
{
    textStart_.push_back(chars_.size());
    textLen_.push_back(static_cast<quint32>(v.size()));
    chars_.insert(chars_.end(), v.utf16(), v.utf16() + v.size());
    nulls_.push_back(false);
}

// Pure ASCII is widened byte by byte, one UTF-16 unit each; any byte of 0x80 or more sends the
// whole value through UTF-8 decoding, so "Zürich" stores 6 units, not 7 bytes.
void Column::appendUtf8(const char *data, qsizetype size)
{
    bool ascii = true;
    for (qsizetype i = 0; i < size && ascii; ++i)
        ascii = static_cast<unsigned char>(data[i]) < 0x80;
    if (!ascii) {
        appendText(QString::fromUtf8(data, size));
        return;
    }
    const size_t start = chars_.size();
    textStart_.push_back(start);
    textLen_.push_back(static_cast<quint32>(size));
    chars_.resize(start + size);
    for (qsizetype i = 0; i < size; ++i)
        chars_[start + i] = static_cast<char16_t>(data[i]);
    nulls_.push_back(false);
}

// A text no longer than the row's old one overwrites that span; a longer one is appended at the
// buffer's end and the old span is left unused, so chars_ only grows until clear(). E.g. "abc" at
// 10: "ab" stays at 10 with length 2, "abcd" moves to the end.
void Column::setText(int row, QStringView v)
{
    if (v.size() <= static_cast<qsizetype>(textLen_[row])) {
        std::copy(v.utf16(), v.utf16() + v.size(), chars_.begin() + textStart_[row]); // fits in place
    } else {
        textStart_[row] = chars_.size();
        chars_.insert(chars_.end(), v.utf16(), v.utf16() + v.size());
    }
    textLen_[row] = static_cast<quint32>(v.size());
}
void Column::appendBytes(QByteArray v) { bytes_.push_back(std::move(v)); nulls_.push_back(false); }
void Column::appendDateTime(QDateTime v) { times_.push_back(std::move(v)); nulls_.push_back(false); }

void Column::append(const QVariant &canonical)
{
    // The new row is the last one, size() - 1, filled by set once appendNull has made room in
    // every vector.
    appendNull();
    set(size() - 1, canonical);
}

QVariant Column::get(int row) const
{
    if (nulls_[row])
        return {};
    // Switches on the field type, not the storage kind: the one integer storage comes back as int
    // for Integer, qlonglong for LargeInt and bool for Boolean.
    switch (type_) {
    case FieldType::Integer: return QVariant(static_cast<int>(ints_[row]));
    case FieldType::LargeInt: return QVariant(static_cast<qlonglong>(ints_[row]));
    case FieldType::Boolean: return QVariant(ints_[row] != 0);
    case FieldType::Float: return QVariant(reals_[row]);
    case FieldType::String:
    case FieldType::Memo: return QVariant(textAt(row).toString());
    case FieldType::Blob: return QVariant(bytes_[row]);
    case FieldType::DateTime: return QVariant(times_[row]);
    }
    return {};
}

void Column::set(int row, const QVariant &canonical)
{
    // An invalid QVariant means null; the value slot then gets a placeholder.
    const bool null = !canonical.isValid();
    nulls_[row] = null;
    switch (kind_) {
    case Kind::Int:
        // Booleans go through toBool, so any true value stores 1.
        ints_[row] = null ? 0 : (type_ == FieldType::Boolean ? (canonical.toBool() ? 1 : 0)
                                                             : canonical.toLongLong());
        break;
    case Kind::Real: reals_[row] = null ? 0 : canonical.toDouble(); break;
    // A null text has length 0, so it always fits in place.
    case Kind::Text: setText(row, null ? QString() : canonical.toString()); break;
    case Kind::Bytes: bytes_[row] = null ? QByteArray() : canonical.toByteArray(); break;
    case Kind::Time: times_[row] = null ? QDateTime() : canonical.toDateTime(); break;
    }
}

void Column::erase(int row)
{
    switch (kind_) {
    case Kind::Int: ints_.erase(ints_.begin() + row); break;
    case Kind::Real: reals_.erase(reals_.begin() + row); break;
    // Erasing a text drops only its start and length; its characters stay in chars_ until clear().
    case Kind::Text:
        textStart_.erase(textStart_.begin() + row);
        textLen_.erase(textLen_.begin() + row);
        break;
    case Kind::Bytes: bytes_.erase(bytes_.begin() + row); break;
    case Kind::Time: times_.erase(times_.begin() + row); break;
    }
    nulls_.erase(nulls_.begin() + row);
}

} // namespace dataset
