/*
 * Holds the template's paper geometry and lookups. paperSize() maps known names to portrait
 * millimetre sizes; TemplatePage turns paper, landscape and margins into sheet size, page size,
 * printable area and column width; Template finds variables by name and numbers all objects for
 * lookup by id.
 */
#include "report/Template.h"

namespace report {

bool paperSize(const QString &name, QSizeF *size)
{
    struct Paper { const char *name; double w, h; };
    static const Paper papers[] = {
        {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"A6", 105, 148},
        {"B5", 176, 250}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
    };
    for (const Paper &p : papers) {
        // Names match case-insensitively; an unknown name leaves *size untouched.
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) {
            *size = QSizeF(p.w, p.h);
            return true;
        }
    }
    return false;
}

QSizeF TemplatePage::size() const
{
    QSizeF s = customSize;
    // Custom, or an unknown name, keeps customSize; e.g. "A4" landscape gives 210×297, then
    // transposed to 297×210.
    if (paper.compare(QLatin1String("Custom"), Qt::CaseInsensitive) != 0)
        paperSize(paper, &s);
    // A square sheet is never transposed.
    if (landscape != (s.width() > s.height()))
        s.transpose();
    return s;
}

QPageSize TemplatePage::pageSize() const
{
    QSizeF s = size();
    // QPageSize gets the portrait size; orientation is applied separately.
    if (s.width() > s.height())
        s.transpose();
    return QPageSize(s, QPageSize::Millimeter, name, QPageSize::FuzzyMatch);
}

QRectF TemplatePage::printableRect() const
{
    const QSizeF s = size();
    return QRectF(marginLeft, marginTop, s.width() - marginLeft - marginRight,
                  s.height() - marginTop - marginBottom);
}

double TemplatePage::effectiveColumnWidth() const
{
    if (columnWidth > 0)
        return columnWidth;
    // A4 portrait with 10 mm margins and 2 columns gives 190 / 2 = 95 mm; qMax keeps zero columns
    // from dividing by zero.
    return printableRect().width() / qMax(1, columns);
}

std::vector<const Band *> TemplatePage::bandsOf(Band::Type type) const
{
    std::vector<const Band *> out;
    for (const auto &b : bands)
        if (b->type == type)
            out.push_back(b.get());
    return out;
}

int Template::variableIndex(const QString &name) const
{
    for (size_t i = 0; i < variables.size(); ++i)
        if (!variables[i].isCategory && variables[i].name == name)
            return int(i);
    return -1;
}

const VariableEntry *Template::findVariable(const QString &name) const
{
    const int i = variableIndex(name);
    return i < 0 ? nullptr : &variables[size_t(i)];
}

void Template::index()
{
    objects_.clear();
    for (const auto &page : pages)
        for (const auto &band : page->bands)
            for (const auto &object : band->objects) {
                // Ids run in page, band, object order; rerun after objects change, since objects_
                // keeps raw pointers.
                object->id = int(objects_.size());
                objects_.push_back(object.get());
            }
}

} // namespace report
