/*
 * Implements the prescription-number rules that need no database: a weighted check digit, the
 * ordered format tests built on it, the size of a range between two numbers, and the stem that the
 * stored-number test matches.
 */
#include "data/PrescriptionNumbers.h"

#include "data/TextTrim.h"
#include "core/Error.h"

namespace numbers {

int ComputeCheckDigit(const QString &text)
{
    const QString digits = textutil::trimControls(text);
    if (digits.isEmpty())
        return -1;
    static constexpr int weights[4] = {7, 9, 1, 3};
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const char16_t c = digits[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        // Reducing the sum mod 10 at each step keeps only the last digit of the weighted total;
        // for "12" it gives (0+1·7)%10 = 7, then (7+2·9)%10 = 5.
        sum = (sum + (c - u'0') * weights[i % 4]) % 10;
    }
    return sum;
}

QString CheckNumberFormat(const QString &number)
{
    if (number.size() != NumberLength)
        return MsgLength;
    const int type = core::strToInt(number.mid(0, 2));
    if (type != 0 && type != 1 && type != 2 && type != 7)
        return MsgType;
    const int branch = core::strToInt(number.mid(2, 2));
    if (branch < 1 || branch > 16)
        return MsgBranch;
    if (number[20] != u'8' && number[20] != u'9')
        return MsgDigit21;
    // A non-digit among the first 21 characters gives -1, and its text "-1" never equals the
    // single 22nd character, so such a number fails as a bad checksum.
    if (QString::number(ComputeCheckDigit(number.left(21))) != number.mid(21, 1))
        return MsgChecksum;
    return {};
}

qint64 CountNumbersBetween(const QString &first, const QString &last)
{
    if (first.left(2) != last.left(2))
        return -1;
    QString a = first.left(20);
    QString b = last.left(20);
    // Blanks the common leading characters so that only the tails from the first difference
    // remain; tails "0150" and "0175" leave "50" and "75", which give 75-50+1 = 26, and equal
    // numbers leave two empty texts, read as 0, which give 1.
    for (qsizetype i = 0; i < 20 && i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
        a[i] = u' ';
        b[i] = u' ';
    }
    a = a.trimmed();
    b = b.trimmed();
    if (a.isEmpty())
        a = QStringLiteral("0");
    if (b.isEmpty())
        b = QStringLiteral("0");
    const qint64 x = core::strToInt(a);
    const qint64 y = core::strToInt(b);
    return (x > y ? x - y : y - x) + 1;
}

QString StoredNumberStem(const QString &number)
{
    return number.size() == NumberLength ? number.left(21) : QString();
}

} // namespace numbers
