#include "report/RunConstants.h"

namespace report {

namespace {

bool nameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}
bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The bare names an expression text mentions, as its tokenizer reads them: quoted texts
// and quoted field names are skipped, a doubled quote stays inside.
QStringList namesIn(const QString &s)
{
    QStringList names;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < s.size()) {
                if (s[j] == c) {
                    if (j + 1 < s.size() && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c.isDigit()) {
            while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                ++i;
        } else if (nameStart(c)) {
            qsizetype j = i;
            while (j < s.size() && nameChar(s[j]))
                ++j;
            names.push_back(s.mid(i, j - i));
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

// The [expression] parts of a text, split as the text template splits them.
QStringList partsOf(const QString &text)
{
    QStringList parts;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != QLatin1Char('[')) {
            ++i;
            continue;
        }
        const qsizetype j = closingBracket(text, i);
        parts.push_back(text.mid(i + 1, j - i - 1));
        i = j + 1;
    }
    return parts;
}

} // namespace

RunConstants::RunConstants(const Template &report) : report_(report)
{
    for (const auto &page : report.pages)
        for (const auto &band : page->bands)
            if (band->type == Band::MasterData)
                walked_.insert(band->dataset.toLower());
    objects_.resize(report.objects().size(), false);
    for (const ReportObject *o : report.objects())
        if (o && o->id >= 0 && o->id < int(objects_.size()))
            objects_[size_t(o->id)] = expression(o->visible) && contentOf(*o);
}

bool RunConstants::textTemplate(const TextTemplate &t) const
{
    for (const QString &part : partsOf(t.source()))
        if (!text(part, 0))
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

bool RunConstants::text(const QString &expression, int depth) const
{
    if (depth > 32)
        return false; // a variable that refers to itself: the run reports it
    for (const QString &name : namesIn(expression)) {
        if (name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0 || walked_.contains(name.toLower()))
            return false;
        // A template variable with a value is as fixed as its value; any other name is a
        // value the program supplies, or a function, keyword or field name.
        if (const VariableEntry *v = report_.findVariable(name))
            if (!v->isCategory && !v->value.trimmed().isEmpty() && !text(v->value, depth + 1))
                return false;
    }
    return true;
}

} // namespace report
