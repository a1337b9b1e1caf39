/*
 * Builds a lower-case token of a-z, 0-9 and dashes from the application's name.
 */
#include "core/ProgramName.h"

#include <QCoreApplication>

namespace core {

QString programToken()
{
    QString token = QCoreApplication::applicationName().toLower();
    // E.g. "My App 2" becomes "my-app-2".
    for (QChar &c : token)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            c = u'-';
    return token.isEmpty() ? QStringLiteral("program") : token;
}

} // namespace core
