/*
 * Composes each error's full message for ReportError from its detail and place, and keeps those
 * parts as fields so callers can show either the whole text or its pieces.
 */
#include "report/ReportErrors.h"

namespace report {

TemplateError::TemplateError(const QString &what, qint64 line, qint64 column)
    : ReportError(QStringLiteral("Błąd w szablonie raportu (wiersz %1, kolumna %2): %3")
                      .arg(line).arg(column).arg(what)),
      detail_(what), line_(line), column_(column)
{
}

ExpressionError::ExpressionError(const QString &what)
    : ReportError(QStringLiteral("Błąd w wyrażeniu: %1").arg(what)), detail_(what)
{
}

ExpressionError::ExpressionError(const QString &what, const QString &objectName,
                                 const QString &expression)
    : ReportError(QStringLiteral("Błąd w wyrażeniu obiektu \u201e%1\u201d: %2\nWyrażenie: %3")
                      .arg(objectName, what, expression)),
      detail_(what), objectName_(objectName), expression_(expression)
{
}

ExpressionError ExpressionError::located(const QString &objectName, const QString &expression) const
{
    // An error that already names its object comes back unchanged, so when outer callers locate it
    // again it keeps the innermost object or variable name.
    if (!objectName_.isEmpty())
        return *this;
    return ExpressionError(detail_, objectName, expression);
}

} // namespace report
