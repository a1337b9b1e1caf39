/*
 * Adapts a dataset-layer DataSet to the ReportDataset interface, passing cursor moves straight
 * through and guarding reads so a closed dataset looks like one without rows.
 */
#include "report/DataSetReportDataset.h"

#include "dataset/DataSet.h"

namespace report {

DataSetReportDataset::DataSetReportDataset(QString userName, dataset::DataSet &data)
    : userName_(std::move(userName)), data_(data)
{
}

bool DataSetReportDataset::isOpen() const { return data_.active(); }
void DataSetReportDataset::open() { data_.open(); }
void DataSetReportDataset::first() { data_.first(); }
void DataSetReportDataset::next() { data_.next(); }
// A closed or empty dataset reports end of data at once, so a band walking it prints no records.
bool DataSetReportDataset::eof() const { return !data_.active() || data_.isEmpty() || data_.eof(); }
// -1 marks a closed dataset; 0 counts stand for the same in recordCount.
int DataSetReportDataset::recordNo() const { return data_.active() ? data_.recNo() : -1; }
int DataSetReportDataset::recordCount() const { return data_.active() ? data_.recordCount() : 0; }

QStringList DataSetReportDataset::fieldNames() const
{
    QStringList names;
    for (int i = 0; i < data_.fieldCount(); ++i)
        names << data_.field(i).name();
    return names;
}

bool DataSetReportDataset::hasField(const QString &field) const
{
    return data_.findField(field) != nullptr;
}

QVariant DataSetReportDataset::value(const QString &field) const
{
    // Without an active dataset and a current row there is no value, so an invalid QVariant is
    // returned instead of reading the field.
    if (!data_.active() || data_.recNo() < 0)
        return QVariant();
    return data_.fieldByName(field).value();
}

QByteArray DataSetReportDataset::bytes(const QString &field) const
{
    if (!data_.active() || data_.recNo() < 0)
        return QByteArray();
    return data_.fieldByName(field).asBytes();
}

} // namespace report
