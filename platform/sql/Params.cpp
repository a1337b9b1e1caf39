/*
 * Looks up parameters by case-insensitive linear search and rebuilds the list from a new set of
 * names, carrying over values of names that stay.
 */
#include "sql/Params.h"

#include "sql/DatabaseError.h"

namespace sql {

Param &Params::byName(const QString &name)
{
    if (Param *p = find(name))
        return *p;
    throw DatabaseError(QStringLiteral("Nie znaleziono parametru %1").arg(name));
}

Param *Params::find(const QString &name)
{
    for (Param &p : items_)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const Param *Params::find(const QString &name) const
{
    return const_cast<Params *>(this)->find(name);
}

void Params::reset(const QStringList &names)
{
    std::vector<Param> next;
    next.reserve(names.size());
    for (const QString &name : names) {
        next.emplace_back(name);
        // find still searches the old items_, since next replaces them only afterwards; ":id"
        // therefore keeps the value of ":Id" but takes the new spelling.
        if (const Param *old = find(name))
            next.back().setValue(old->value());
    }
    items_ = std::move(next);
}

} // namespace sql
