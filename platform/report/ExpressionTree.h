#pragma once
// The parsed form of an expression, shared by the parser and the evaluator.
#include "report/Expression.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace report {

struct ExprNode {
    enum Kind { Literal, Variable, Field, Unary, Binary, Call };
    Kind kind = Literal;
    QVariant value;
    QString name;  // variable, dataset or function name
    QString name2; // field name
    QString op;
    std::vector<std::unique_ptr<ExprNode>> args;
    int height = 1; // levels of the tree from this node down
};

namespace expr {

// Parses a whole expression; throws ExpressionError naming the position of the fault.
std::unique_ptr<ExprNode> parseTree(const QString &text);
// The value of a tree for the context's current record.
QVariant evaluateTree(const ExprNode &node, EvalContext &context);

} // namespace expr

} // namespace report
