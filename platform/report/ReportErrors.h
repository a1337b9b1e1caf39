#pragma once
// Errors of the report engine. Each names the place it refers to: the line and column of
// the template file, or the object and the expression that failed.
#include "core/Error.h"

namespace report {

// A general engine failure (unknown dataset, a page that cannot be written, ...).
class ReportError : public core::Error {
public:
    using core::Error::Error;
};

// A template file that cannot be read: malformed XML, an unknown element or object kind,
// a bad attribute value. line() and column() point into the file (1-based; 0 when unknown).
class TemplateError : public ReportError {
public:
    TemplateError(const QString &what, qint64 line, qint64 column);
    qint64 line() const { return line_; }
    qint64 column() const { return column_; }
    const QString &detail() const { return detail_; }

private:
    QString detail_;
    qint64 line_;
    qint64 column_;
};

// An expression that does not parse or fails while it is evaluated. objectName() names
// the report object (or variable) it belongs to, expression() holds its text.
class ExpressionError : public ReportError {
public:
    explicit ExpressionError(const QString &what);
    ExpressionError(const QString &what, const QString &objectName, const QString &expression);
    const QString &detail() const { return detail_; }
    const QString &objectName() const { return objectName_; }
    const QString &expression() const { return expression_; }
    // The same error, now naming its object and expression (kept when already named).
    ExpressionError located(const QString &objectName, const QString &expression) const;

private:
    QString detail_;
    QString objectName_;
    QString expression_;
};

} // namespace report
