#pragma once
// How expression values are read as numbers, dates and for comparison.
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace report::expr {

bool isNumber(const QVariant &v);
// A number that is not a fraction type (integers keep integer results).
bool isInteger(const QVariant &v);
bool isText(const QVariant &v);
// A number from a value; text is read with a dot or a comma as decimal separator.
double toNumber(const QVariant &v, bool *ok);
// As toNumber, but throws ExpressionError naming WHAT (the operator or function) when
// the value is not a number.
double requireNumber(const QVariant &v, const QString &what);
// An integral result stays an integer while it fits; anything else is a double.
QVariant numberResult(double d, bool integral);
// Dates and date-times as they are, texts in ISO form or as dd.MM.yyyy; throws otherwise.
QDateTime toDateTime(const QVariant &v);
// -1, 0 or 1: numbers by value, Booleans and dates in order, anything else as text.
int compareValues(const QVariant &a, const QVariant &b);

} // namespace report::expr
