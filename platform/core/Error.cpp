/*
 * Builds errors that keep their message both as text and as UTF-8, and converts text to integers.
 */
#include "core/Error.h"

namespace core {

// message_ is declared before utf8_, so it already holds the moved-in text when utf8_ is built
// from it.
Error::Error(QString message)
    : message_(std::move(message)), utf8_(message_.toUtf8())
{
}

int strToInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' nie jest prawidłową liczbą całkowitą").arg(text));
    return value;
}

} // namespace core
