#pragma once
// Report expressions: parsed once into a tree, evaluated per record.
//
// Grammar: literals ('text' with '' for a quote, numbers with a dot, True, False),
// report variables (bare names), dataset fields written  Dataset."Field"  (the dataset
// name may hold Polish letters), + - * /, comparisons = <> < > <= >=, and, or, not,
// parentheses and the functions IIF, Copy, Length, Trim, UpperCase, FormatFloat,
// FormatDateTime and Date. Binding from loosest to tightest: or; and; not;
// comparisons; + and -; * and /; unary minus and plus. Names of functions and keywords
// ignore case. Parser: ExpressionParser.cpp; evaluation and functions:
// ExpressionEvaluator.cpp; conversions: ExpressionValues.cpp.
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace report {

// What an expression reads while it is evaluated.
class EvalContext {
public:
    virtual ~EvalContext() = default;
    // A bare name: a template variable, or a value the program supplies. An unknown
    // name gives an invalid QVariant (shown as empty text).
    virtual QVariant variable(const QString &name) = 0;
    // Dataset."Field" at the dataset's current row; throws ExpressionError when unknown.
    virtual QVariant field(const QString &dataset, const QString &field) = 0;
};

struct ExprNode;

class Expression {
public:
    Expression();
    ~Expression();
    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;

    // Parses text; throws ExpressionError on a syntax error. An empty or blank text
    // gives an empty expression that evaluates to an invalid QVariant.
    static Expression parse(const QString &text);

    bool isEmpty() const { return !root_; }
    const QString &text() const { return text_; }
    QVariant evaluate(EvalContext &context) const;
    // Evaluates to a Boolean: an empty expression counts as true (used for visibility).
    bool evaluateBool(EvalContext &context, bool emptyValue = true) const;
    // True when the expression is just Dataset."Field" (pictures then read raw bytes).
    bool isField(QString *dataset, QString *field) const;
    // The parsed tree (ExpressionTree.h); null for an empty expression.
    const ExprNode *tree() const { return root_.get(); }

private:
    QString text_;
    std::unique_ptr<ExprNode> root_;
};

// A text with [expression] parts, e.g. "Recepta nr [Recepty."REC_Numer"]".
class TextTemplate {
public:
    // Throws ExpressionError when a bracket is not closed or a part does not parse.
    static TextTemplate parse(const QString &text);
    const QString &source() const { return source_; }
    bool hasExpressions() const;
    QString expand(EvalContext &context) const;
    // The value of a text that is one [expression] and nothing else (e.g. a field
    // holding RTF or picture bytes) keeps its type; other texts give their expansion.
    QVariant value(EvalContext &context) const;
    // The single expression of a text that is nothing else, or null.
    const Expression *soleExpression() const;
    // Every [expression] part, in the order of the text.
    std::vector<const Expression *> expressions() const
    {
        std::vector<const Expression *> out;
        for (const Part &p : parts_)
            if (p.expression)
                out.push_back(p.expression.get());
        return out;
    }

private:
    struct Part {
        QString literal;
        std::shared_ptr<Expression> expression;
    };
    QString source_;
    std::vector<Part> parts_;
};

// Text of a value as the report shows it: empty for null, True/False, integers plainly,
// fractions with a decimal comma, dates as dd.MM.yyyy.
QString valueToText(const QVariant &value);
// Boolean of a value: booleans, non-zero numbers, the texts "True"/"1".
bool valueToBool(const QVariant &value);

// FormatFloat: the picture up to the first ';' holds '0' (a digit always shown),
// '#' (a digit shown when needed), '.' (the decimal comma) and ',' (group the integer
// part by thousands with a no-break space); text before and after the digits is kept.
// FormatDateTime: y/yy two-digit year, yyyy four-digit year, m/mm month (minute right after an hour), d/dd day,
// h/hh hour, n/nn minute, s/ss second, z milliseconds, '/' prints '.', and text in
// quotes is copied; other characters stand for themselves.
QString formatFloat(const QString &format, double value);
QString formatDateTime(const QString &format, const QDateTime &value);

} // namespace report
