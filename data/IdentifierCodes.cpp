/*
 * Builds the provider codes as a prefix, the identifier laid out in a fixed form, and a check
 * digit from numbers::ComputeCheckDigit.
 */
#include "data/IdentifierCodes.h"

#include "data/PrescriptionNumbers.h"

namespace idcodes {

QString RegonCode(const QString &regon)
{
    if (regon.isEmpty())
        return QStringLiteral("0");
    const QString base = u'2' + regon + QStringLiteral("000");
    const int check = numbers::ComputeCheckDigit(base);
    if (check < 0)
        return QStringLiteral("0"); // no check digit for such a text: no code
    return base + QString::number(check);
}

QString PwzCode(const QString &licence)
{
    if (licence.isEmpty())
        return QStringLiteral("0");
    QString digits;
    for (QChar c : licence) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
            if (digits.size() == 7)
                break;
        }
    }
    // For example, licence "12-345" keeps "12345" and gives the base "300012345" before its check
    // digit.
    const QString base = QStringLiteral("30") + digits.rightJustified(7, u'0');
    return base + QString::number(numbers::ComputeCheckDigit(base));
}

} // namespace idcodes
