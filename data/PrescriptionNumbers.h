#pragma once
// The rules of the 22-digit prescription number that need no database: the check digit,
// the format rules of a number and the size of a range. TDM serves them together with
// the test against the stored numbers.
#include <QString>

namespace numbers {

inline constexpr int NumberLength = 22;

// Messages of the number test, in the order the rules are applied.
inline const QString MsgLength = QStringLiteral("Nieprawidłowa długość numeru recepty");
inline const QString MsgType = QStringLiteral("Nieprawidłowy nagłówek określający rodzaj recepty");
inline const QString MsgBranch = QStringLiteral("Nieprawidłowy nagłówek numeru recepty określający oddział NFZ");
inline const QString MsgDigit21 = QStringLiteral("Niewłaściwa 21 cyfra numeru recepty");
inline const QString MsgChecksum = QStringLiteral("Niewłaściwa suma kontrolna");
inline const QString MsgStored = QStringLiteral("Recepta o podanym numerze znajduje się już w bazie danych");

// The check digit of a text of ASCII digits (blanks and control characters around it
// are ignored), weights 7, 9, 1, 3 repeating from the first digit; -1 when the text is
// empty after trimming or holds anything but the digits 0-9.
int ComputeCheckDigit(const QString &text);

// The format rules of a number (length 22, type 00/01/02/07, NFZ branch 01-16, 21st
// digit 8 or 9, check digit): the message of the first rule broken, or the empty text
// when all hold. Throws core::ConvertError when characters 1-2 or 3-4 are no integer.
QString CheckNumberFormat(const QString &number);

// How many numbers lie from first to last, both included, for two numbers that both
// keep the format rules: -1 when their types (characters 1-2) differ; otherwise the
// numbers formed by characters 1-20 from the first position where they differ are
// compared. Throws core::ConvertError when such a tail is above 2147483647.
qint64 CountNumbersBetween(const QString &first, const QString &last);

// The part of a number a stored number must end with (followed by one more character):
// characters 1-21; empty when the number has not 22 characters.
QString StoredNumberStem(const QString &number);

} // namespace numbers
