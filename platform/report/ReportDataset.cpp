/*
 * Implements the dataset interface over rows kept in memory, finding each field's value by its
 * position in the field list. Cursor moves, clamping and eof are handled in the header, and
 * value() relies on them.
 */
#include "report/ReportDataset.h"

#include "report/ReportErrors.h"

namespace report {

MemoryDataset::MemoryDataset(QString userName, QStringList fields)
    : userName_(std::move(userName)), fields_(std::move(fields))
{
}

void MemoryDataset::addRow(const QVariantList &values)
{
    // Short rows are padded with nulls; longer rows are kept whole.
    QVariantList row = values;
    while (row.size() < fields_.size())
        row.append(QVariant());
    rows_.push_back(row);
}

void MemoryDataset::setRecordNo(int row)
{
    // The clamp allows row_ to equal the row count, which reads as eof.
    row_ = qBound(0, row, int(rows_.size()));
}

QVariant MemoryDataset::value(const QString &field) const
{
    const qsizetype column = fields_.indexOf(field);
    // An unknown field throws even when the dataset is closed or at its end.
    if (column < 0)
        throw ReportError(QStringLiteral("Zbiór danych \u201e%1\u201d nie ma pola \u201e%2\u201d").arg(userName_, field));
    if (eof())
        return QVariant();
    return rows_[size_t(row_)].value(column);
}

} // namespace report
