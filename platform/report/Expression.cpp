/*
 * Parses an expression text once into a tree through expr::parseTree and hands evaluation to
 * expr::evaluateTree, keeping the original text alongside.
 */
#include "report/Expression.h"

#include "report/ExpressionTree.h"
#include "report/ReportErrors.h"

namespace report {

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

Expression Expression::parse(const QString &text)
{
    Expression e;
    e.text_ = text;
    // Blank text keeps the text but builds no tree, so evaluate gives an invalid QVariant and
    // evaluateBool gives emptyValue.
    if (!text.trimmed().isEmpty()) {
        try {
            e.root_ = expr::parseTree(text);
        } catch (const ExpressionError &err) {
            // The parser's error is thrown again carrying the whole expression text.
            throw ExpressionError(err.detail(), QString(), text);
        }
    }
    return e;
}

QVariant Expression::evaluate(EvalContext &context) const
{
    return root_ ? expr::evaluateTree(*root_, context) : QVariant();
}

bool Expression::evaluateBool(EvalContext &context, bool emptyValue) const
{
    return root_ ? valueToBool(expr::evaluateTree(*root_, context)) : emptyValue;
}

bool Expression::isField(QString *dataset, QString *field) const
{
    // The outputs are written only when the root is a field node, and both pointers must then be
    // non-null.
    if (!root_ || root_->kind != ExprNode::Field)
        return false;
    *dataset = root_->name;
    *field = root_->name2;
    return true;
}

} // namespace report
