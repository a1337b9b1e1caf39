// Values of expressions: conversions between numbers, texts, dates and Booleans.
#include "report/ExpressionValues.h"

#include "report/Expression.h"
#include "report/ReportErrors.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace expr {

// Converts expression values between numbers, texts, Booleans and dates, and compares them. The
// type tests isNumber, isInteger and isText decide which path a value takes. toNumber,
// requireNumber and toDateTime read a value as a number or date, numberResult picks between an
// integer and a double result, and compareValues orders two values by the first rule that fits
// their types. valueToText and valueToBool define how any value prints and when it counts as true.
// The True that valueToText writes for a Boolean reads back as true in valueToBool.
bool isNumber(const QVariant &v)
{
    static constexpr int numberTypes[] = {
        QMetaType::Int,   QMetaType::UInt,  QMetaType::LongLong, QMetaType::ULongLong, QMetaType::Double,
        QMetaType::Float, QMetaType::Short, QMetaType::UShort,   QMetaType::Long,      QMetaType::ULong,
    };
    return std::find(std::begin(numberTypes), std::end(numberTypes), v.typeId()) != std::end(numberTypes);
}

bool isInteger(const QVariant &v)
{
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QChar;
}

double toNumber(const QVariant &v, bool *ok)
{
    *ok = true;
    // An invalid or null value counts as 0 and as a success, so a missing field adds and compares
    // like zero.
    if (!v.isValid() || v.isNull())
        return 0;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // A comma is read as the decimal separator, so ' 1,5 ' gives 1.5. By contrast '1.234,5'
    // becomes '1.234.5' and fails.
    QString s = v.toString().trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s.toDouble(ok);
}

double requireNumber(const QVariant &v, const QString &what)
{
    bool ok = false;
    const double d = toNumber(v, &ok);
    if (!ok)
        throw ExpressionError(QStringLiteral("\u201e%1\u201d nie jest liczbą (%2)").arg(valueToText(v), what));
    return d;
}

QVariant numberResult(double d, bool integral)
{
    // The 9e15 limit lies below 2^53, so every integer under it is held exactly by the double. For
    // example, 5.0 with integral set gives qlonglong 5.
    if (integral && std::fabs(d) < 9.0e15)
        return QVariant(static_cast<qlonglong>(d));
    return QVariant(d);
}

QDateTime toDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (isText(v)) {
        const QString s = v.toString().trimmed();
        // ISO form is tried first, then dd.MM.yyyy at midnight. Text matching neither falls
        // through to the throw.
        QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
        if (dt.isValid())
            return dt;
    }
    throw ExpressionError(QStringLiteral("\u201e%1\u201d nie jest datą").arg(valueToText(v)));
}

int compareValues(const QVariant &a, const QVariant &b)
{
    // Numbers win unless both sides are text. So 10 and '9' compare as 10 > 9, while the texts
    // '10' and '9' compare as text, with '10' first. A null beside a number counts as 0.
    if ((isNumber(a) || isNumber(b)) && !(isText(a) && isText(b))) {
        bool okA = false, okB = false;
        const double x = toNumber(a, &okA), y = toNumber(b, &okB);
        if (okA && okB)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool)
        return int(a.toBool()) - int(b.toBool());
    if ((a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QDateTime)
        && (b.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDateTime)) {
        const QDateTime x = toDateTime(a), y = toDateTime(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // QString::compare is case-sensitive and orders by UTF-16 code units; its result is reduced to
    // -1, 0 or 1.
    const int c = valueToText(a).compare(valueToText(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace expr

QString valueToText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole doubles below 1e15 print without decimals, so 3.0 gives '3'. Other doubles use 15
        // significant digits with a comma, so 2.5 gives '2,5', which toNumber reads back.
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(qlonglong(d));
        return QString::number(d, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray());
    default: return value.toString();
    }
}

bool valueToBool(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (expr::isNumber(value))
        return value.toDouble() != 0;
    const QString s = valueToText(value).trimmed();
    // As text, only 'true' in any letter case or '1' counts as true. So the texts 'yes' and '2'
    // are false, while the number 2 is true.
    return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
}

} // namespace report
