/*
 * Converts QVariant values between field types and gives Field its typed readers. coerceValue() is
 * the shared conversion path: DataSet uses it to bring input and locate keys to a column's type,
 * and the Field as...() readers use it to read the current value as another type. Conversion
 * failures throw core::ConvertError, and a NULL value (invalid or null QVariant) stays NULL
 * through coerceValue().
 */
#include "dataset/Field.h"

#include "dataset/DataSet.h"

#include <climits>

namespace dataset {

namespace {

core::ConvertError convertError(const QVariant &value, const char *what)
{
    return core::ConvertError(QStringLiteral("'%1' nie jest prawidłową wartością typu %2")
                                  .arg(variantToText(value), QString::fromLatin1(what)));
}

bool textToBool(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return false;
    // Only the first non-blank character decides: "yes" gives true, " 0" gives false, blank text
    // gives false with ok set, and "maybe" clears ok.
    const QChar c = t.at(0).toUpper();
    if (c == u'T' || c == u'Y' || c == u'1')
        return true;
    if (c == u'F' || c == u'N' || c == u'0')
        return false;
    *ok = false;
    return false;
}

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    // Bool counts as numeric, so true converts to 1 and false to 0 in the numeric paths.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

QString variantToText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    // Bools become "True" or "False", bytes are read as Latin-1, and date-times use a fixed
    // year-first format.
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray: return QString::fromLatin1(value.toByteArray());
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default: return value.toString();
    }
}

bool variantToBool(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (isNumeric(value))
        return value.toDouble() != 0;
    bool ok = false;
    const bool b = textToBool(value.toString(), &ok);
    if (!ok)
        throw convertError(value, "logicznego");
    return b;
}

QVariant coerceValue(const QVariant &value, FieldType type, int size)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::Integer:
    case FieldType::LargeInt: {
        qint64 n = 0;
        if (isNumeric(value)) {
            // Floating values are rounded, so 2.5 becomes 3. Text is trimmed and must be a whole
            // number: " 42 " gives 42 and "4.2" throws.
            n = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
                    ? qRound64(value.toDouble())
                    : value.toLongLong();
        } else {
            bool ok = false;
            n = value.toString().trimmed().toLongLong(&ok);
            if (!ok)
                throw convertError(value, "całkowitego");
        }
        if (type == FieldType::Integer) {
            // Integer fields hold 32-bit values: 3000000000 fits LargeInt but throws here.
            if (n < INT_MIN || n > INT_MAX)
                throw convertError(value, "całkowitego");
            return QVariant(static_cast<int>(n));
        }
        return QVariant(static_cast<qlonglong>(n));
    }
    case FieldType::Boolean:
        return QVariant(variantToBool(value));
    case FieldType::Float: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw convertError(value, "zmiennoprzecinkowego");
        return QVariant(d);
    }
    case FieldType::String: {
        QString t = variantToText(value);
        // A positive size truncates, so size 3 turns "abcdef" into "abc"; a size of 0 or less
        // keeps the whole text.
        if (size > 0 && t.size() > size)
            t.truncate(size);
        return QVariant(t);
    }
    case FieldType::Memo:
        // Bytes and text cross between Memo and Blob as UTF-8.
        return QVariant(value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                               : variantToText(value));
    case FieldType::Blob:
        return QVariant(value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray());
    case FieldType::DateTime: {
        QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            throw convertError(value, "daty");
        return QVariant(dt);
    }
    }
    // Reached only for a type value outside the cases handled above; the value is returned
    // unconverted.
    return value;
}

Field::Field(DataSet &owner, int index, FieldDef def) : owner_(&owner), index_(index), def_(std::move(def)) {}

QVariant Field::value() const { return owner_->currentValue(index_); }
QVariant Field::oldValue() const { return owner_->storedValue(index_); }
void Field::setValue(const QVariant &value) { owner_->setCurrentValue(index_, value); }

QString Field::asString() const { return variantToText(value()); }

int Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    // Text goes through core::strToInt rather than coerceValue(); other types are coerced and
    // range-checked as an Integer field.
    if (v.typeId() == QMetaType::QString)
        return core::strToInt(v.toString());
    return coerceValue(v, FieldType::Integer).toInt();
}

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    // NULL reads as 0 in these readers, while a value that cannot convert throws ConvertError.
    return v.isValid() ? coerceValue(v, FieldType::LargeInt).toLongLong() : 0;
}

// NULL reads as false; text that is not a boolean throws.
bool Field::asBoolean() const { return variantToBool(value()); }

double Field::asFloat() const
{
    const QVariant v = value();
    return v.isValid() ? coerceValue(v, FieldType::Float).toDouble() : 0.0;
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    return v.isValid() ? coerceValue(v, FieldType::DateTime).toDateTime() : QDateTime();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    return v.isValid() ? coerceValue(v, FieldType::Blob).toByteArray() : QByteArray();
}

} // namespace dataset
