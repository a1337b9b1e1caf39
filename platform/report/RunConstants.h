#pragma once
// What stays the same for a whole run. A value is the same on every page when it reads no
// field of a dataset that the run walks (the master dataset of a band), and no clock
// (Date). Values the program supplies are asked once per run, and every other dataset
// stands still while pages are built (the contract of ReportEngine::addDataset), so both
// count as fixed. Decided from the parsed expressions of the template, before anything is
// built; a reference that cannot be ruled out counts as changing.
#include "report/Template.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

namespace report {

struct ExprNode;

class RunConstants {
public:
    explicit RunConstants(const Template &report);

    bool expression(const Expression &e) const { return !e.tree() || node(*e.tree(), 0); }
    bool textTemplate(const TextTemplate &t) const;
    // The object's visibility and its content (text, barcode data, picture, rich text)
    // are both fixed. Objects are counted by Template::objects() ids.
    bool object(int id) const { return id >= 0 && id < int(objects_.size()) && objects_[size_t(id)]; }

private:
    bool node(const ExprNode &n, int depth) const;
    bool variable(const QString &name, int depth) const;
    bool contentOf(const ReportObject &o) const;

    const Template &report_;
    QSet<QString> walked_; // master datasets, folded to lower case
    std::vector<bool> objects_;
    mutable QHash<const VariableEntry *, bool> variables_; // decided so far
};

} // namespace report
