// Evaluation of parsed expressions: operators and the function library.
#include "report/ExpressionTree.h"

#include "report/ExpressionValues.h"
#include "report/ReportErrors.h"

#include <QDate>

namespace report::expr {

namespace {

// Walks a parsed expression tree recursively and computes its value for the context's current
// record. eval dispatches on the node kind. Literals return their stored value, variables and
// fields are read from the context, calls go to evalCall, and operators are worked out in eval
// itself. Conversions between numbers, text, Booleans and dates go through the ExpressionValues
// helpers. Argument lists are indexed without checks, so every node is expected to carry the
// argument count that the parser verified.
QVariant eval(const ExprNode &n, EvalContext &ctx);

// Names are compared case-sensitively against the spellings the parser stores, and any name not
// listed yields an invalid QVariant. Each call to arg evaluates its argument again, so an argument
// is only evaluated when a branch asks for it.
QVariant evalCall(const ExprNode &n, EvalContext &ctx)
{
    const QString &f = n.name;
    auto arg = [&](int i) { return eval(*n.args[size_t(i)], ctx); };
    // Only the chosen branch is evaluated, so IIF(False, 1/0, 2) gives 2 without the division
    // error.
    if (f == QLatin1String("IIF"))
        return valueToBool(arg(0)) ? arg(1) : arg(2);
    if (f == QLatin1String("Copy")) {
        const QString s = valueToText(arg(0));
        // Positions beyond any text's length are clamped first, so a huge or non-finite
        // number never reaches the integer conversion.
        auto position = [&](const QVariant &v) {
            const double d = requireNumber(v, f);
            // A NaN fails d > -1e15 and becomes -1, the same as any very negative number. Example:
            // Copy('abcdef', 2, 3) gives index 2 and count 3, so mid(1, 3) returns 'bcd'.
            // Copy('abc', 0) clamps the index to 1 and returns 'abc'.
            if (!(d > -1e15))
                return qlonglong(-1);
            return d < 1e15 ? qlonglong(d) : qlonglong(1e15);
        };
        qlonglong index = position(arg(1));
        qlonglong count = n.args.size() > 2 ? position(arg(2)) : s.size();
        if (index < 1)
            index = 1;
        if (index > s.size() || count <= 0)
            return QString();
        return s.mid(index - 1, qMin<qlonglong>(count, s.size()));
    }
    if (f == QLatin1String("Length"))
        return QVariant(qlonglong(valueToText(arg(0)).size()));
    if (f == QLatin1String("Trim")) {
        QString s = valueToText(arg(0));
        qsizetype a = 0, b = s.size();
        // Strips every character with a code of 32 or below, which covers spaces and ASCII control
        // characters but no other Unicode spaces.
        while (a < b && s[a].unicode() <= 32)
            ++a;
        while (b > a && s[b - 1].unicode() <= 32)
            --b;
        return s.mid(a, b - a);
    }
    if (f == QLatin1String("UpperCase"))
        return valueToText(arg(0)).toUpper();
    if (f == QLatin1String("FormatFloat"))
        return formatFloat(valueToText(arg(0)), requireNumber(arg(1), f));
    if (f == QLatin1String("FormatDateTime"))
        return formatDateTime(valueToText(arg(0)), toDateTime(arg(1)));
    if (f == QLatin1String("Date"))
        return QDate::currentDate();
    return QVariant();
}

QVariant eval(const ExprNode &n, EvalContext &ctx)
{
    switch (n.kind) {
    case ExprNode::Literal: return n.value;
    case ExprNode::Variable: return ctx.variable(n.name);
    case ExprNode::Field: return ctx.field(n.name, n.name2);
    case ExprNode::Call: return evalCall(n, ctx);
    case ExprNode::Unary: {
        const QVariant v = eval(*n.args[0], ctx);
        if (n.op == QLatin1String("not"))
            return !valueToBool(v);
        const double d = requireNumber(v, n.op);
        // The result stays integral unless the operand is text or a double, so -'5' gives the
        // double -5 while -5 gives the integer -5.
        return numberResult(n.op == QLatin1String("-") ? -d : d, !isText(v) && !(v.typeId() == QMetaType::Double));
    }
    case ExprNode::Binary: break;
    }
    const QString &op = n.op;
    // Both operators go through C++ && and ||, so the right operand is not evaluated when the left
    // one already decides the result.
    if (op == QLatin1String("and"))
        return valueToBool(eval(*n.args[0], ctx)) && valueToBool(eval(*n.args[1], ctx));
    if (op == QLatin1String("or"))
        return valueToBool(eval(*n.args[0], ctx)) || valueToBool(eval(*n.args[1], ctx));
    const QVariant a = eval(*n.args[0], ctx);
    const QVariant b = eval(*n.args[1], ctx);
    if (op == QLatin1String("+")) {
        // Numbers add; anything else joins as text (a missing value counts as empty text
        // next to text and as 0 next to a number).
        const bool aNum = isNumber(a) || (!a.isValid() && isNumber(b));
        const bool bNum = isNumber(b) || (!b.isValid() && isNumber(a));
        // Example: 2 + 3 gives the integer 5 and 2 + 1.5 gives the double 3.5. A missing value + 4
        // gives the integer 4, and 'a' + 1 falls through to the text 'a1'.
        if (aNum && bNum) {
            bool ok = false;
            return numberResult(toNumber(a, &ok) + toNumber(b, &ok),
                                (isInteger(a) || !a.isValid()) && (isInteger(b) || !b.isValid()));
        }
        return valueToText(a) + valueToText(b);
    }
    if (op == QLatin1String("-") || op == QLatin1String("*") || op == QLatin1String("/")) {
        const double x = requireNumber(a, op), y = requireNumber(b, op);
        const bool integral =
            !isText(a) && !isText(b) && a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double;
        if (op == QLatin1String("-"))
            return numberResult(x - y, integral);
        if (op == QLatin1String("*"))
            return numberResult(x * y, integral);
        // Division always returns a double, so 7 / 2 gives 3.5. A zero divisor, including text
        // that reads as 0, throws ExpressionError.
        if (y == 0)
            throw ExpressionError(QStringLiteral("dzielenie przez zero"));
        return QVariant(x / y);
    }
    // Every operator left at this point is a comparison, and the final return covers >=, the only
    // one not tested before it.
    const int c = compareValues(a, b);
    if (op == QLatin1String("="))
        return c == 0;
    if (op == QLatin1String("<>"))
        return c != 0;
    if (op == QLatin1String("<"))
        return c < 0;
    if (op == QLatin1String(">"))
        return c > 0;
    if (op == QLatin1String("<="))
        return c <= 0;
    return c >= 0;
}

} // namespace

QVariant evaluateTree(const ExprNode &node, EvalContext &context)
{
    return eval(node, context);
}

} // namespace report::expr
