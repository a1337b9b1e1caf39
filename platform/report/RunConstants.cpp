/*
 * Decides once per run, from the template's parsed expressions, which objects keep the same
 * visibility and content on every page. The constructor collects the master datasets and then asks
 * each object in turn. node() walks an expression tree and rejects fields of walked datasets and
 * calls to Date. Template variables are followed through variable(), which remembers its answer
 * for each entry.
 */
#include "report/RunConstants.h"

#include "report/ExpressionTree.h"

namespace report {

RunConstants::RunConstants(const Template &report) : report_(report)
{
    // Names are folded to lower case here and in node(), so a field matches its master dataset
    // whatever its case.
    for (const auto &page : report.pages)
        for (const auto &band : page->bands)
            if (band->type == Band::MasterData)
                walked_.insert(band->dataset.toLower());
    // An object with an id outside this vector's range stays false and counts as changing.
    objects_.resize(report.objects().size(), false);
    for (const ReportObject *o : report.objects())
        if (o && o->id >= 0 && o->id < int(objects_.size()))
            objects_[size_t(o->id)] = expression(o->visible) && contentOf(*o);
}

bool RunConstants::textTemplate(const TextTemplate &t) const
{
    for (const Expression *e : t.expressions())
        if (!expression(*e))
            return false;
    return true;
}

bool RunConstants::contentOf(const ReportObject &o) const
{
    switch (o.kind()) {
    case ReportObject::Text: return textTemplate(static_cast<const TextObject &>(o).text);
    case ReportObject::Barcode: return textTemplate(static_cast<const BarcodeObject &>(o).data);
    case ReportObject::Picture: return textTemplate(static_cast<const PictureObject &>(o).source);
    case ReportObject::RichText: return textTemplate(static_cast<const RichTextObject &>(o).source);
    case ReportObject::Line:
    case ReportObject::Rectangle: return true;
    }
    return false;
}

bool RunConstants::node(const ExprNode &n, int depth) const
{
    switch (n.kind) {
    case ExprNode::Literal: return true;
    case ExprNode::Field: return !walked_.contains(n.name.toLower());
    case ExprNode::Variable: return variable(n.name, depth);
    case ExprNode::Call:
        // Only a call named exactly Date counts as a clock; any other call is fixed when all its
        // arguments are.
        if (n.name == QLatin1String("Date"))
            return false;
        break;
    case ExprNode::Unary:
    case ExprNode::Binary: break;
    }
    for (const auto &arg : n.args)
        if (!node(*arg, depth))
            return false;
    return true;
}

// A template variable with a value is as fixed as its value, as the engine evaluates it;
// any other name is a value the program supplies.
bool RunConstants::variable(const QString &name, int depth) const
{
    const VariableEntry *v = report_.findVariable(name);
    // A name with no template entry or no parsed tree counts as fixed.
    if (!v || !v->expression || !v->expression->tree())
        return true;
    if (const auto it = variables_.constFind(v); it != variables_.constEnd())
        return it.value();
    if (depth > 32)
        return false;            // a variable that refers to itself: the run reports it
    // Marking false first stops a cycle: if A reads B and B reads A, the second visit to A returns
    // false, so both count as changing.
    variables_.insert(v, false); // met again while deciding: it refers to itself
    const bool fixed = node(*v->expression->tree(), depth + 1);
    variables_.insert(v, fixed);
    return fixed;
}

} // namespace report
