// Texts with [expression] parts: split once when the template is read, expanded per record.
#include "report/Expression.h"

#include "report/ReportErrors.h"

namespace report {

namespace {

// The position of the "]" that closes the "[" at open; quotes and nested brackets inside
// the expression do not end it. text.size() when nothing closes it.
qsizetype closingBracket(const QString &text, qsizetype open)
{
    // Scanning starts just after the "[" at depth 1. A quote opened inside the expression lasts
    // until the same quote character comes back, so in "[a ']' b]" the quoted "]" is skipped and
    // the last bracket closes.
    qsizetype j = open + 1;
    int depth = 1;
    QChar quote;
    for (; j < text.size(); ++j) {
        const QChar d = text[j];
        if (!quote.isNull()) {
            if (d == quote)
                quote = QChar();
        } else if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
            quote = d;
        } else if (d == QLatin1Char('[')) {
            ++depth;
        } else if (d == QLatin1Char(']') && --depth == 0) {
            break;
        }
    }
    // If the loop runs out, j equals text.size(), which parse reports as an unclosed bracket.
    return j;
}

} // namespace

TextTemplate TextTemplate::parse(const QString &text)
{
    TextTemplate t;
    t.source_ = text;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        const qsizetype j = closingBracket(text, i);
        // The reported position counts from 1, so a "[" at index 4 is reported as position 5.
        if (j >= text.size())
            throw ExpressionError(QStringLiteral("niezamknięty nawias \u201e[\u201d (pozycja %1)").arg(i + 1),
                                  QString(), text);
        // Pending literal text is stored before the expression, so the parts keep the order of the
        // source.
        if (!literal.isEmpty()) {
            t.parts_.push_back({literal, nullptr});
            literal.clear();
        }
        const QString inner = text.mid(i + 1, j - i - 1);
        try {
            t.parts_.push_back({QString(), std::make_shared<Expression>(Expression::parse(inner))});
        } catch (const ExpressionError &err) {
            // A parse error inside the brackets is thrown again with its detail but with the whole
            // template text, the same way the unclosed-bracket error is built.
            throw ExpressionError(err.detail(), QString(), text);
        }
        // Parsing resumes after the closing "]", so the brackets never become part of a literal.
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.parts_.push_back({literal, nullptr});
    return t;
}

const Expression *TextTemplate::soleExpression() const
{
    // Only a template that is exactly one bracketed expression yields it: "[Total]" does, while
    // "[Total] zł" has two parts and yields null.
    return parts_.size() == 1 && parts_[0].expression ? parts_[0].expression.get() : nullptr;
}

bool TextTemplate::hasExpressions() const
{
    for (const Part &p : parts_)
        if (p.expression)
            return true;
    return false;
}

QString TextTemplate::expand(EvalContext &context) const
{
    QString out;
    for (const Part &p : parts_)
        out += p.expression ? valueToText(p.expression->evaluate(context)) : p.literal;
    return out;
}

QVariant TextTemplate::value(EvalContext &context) const
{
    // A lone expression keeps its evaluated value instead of text. Mixed templates, and templates
    // with no expression at all, are expanded to a string.
    if (parts_.size() == 1 && parts_[0].expression)
        return parts_[0].expression->evaluate(context);
    return expand(context);
}

} // namespace report
