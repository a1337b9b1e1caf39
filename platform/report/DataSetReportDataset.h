#pragma once
// A dataset of the program's dataset layer offered to reports under a user name (the
// report datasets "Świadczeniodawcy" and "Recepty"). The dataset is not owned; walking a
// master band moves its cursor like any other reader would.
#include "report/ReportDataset.h"

namespace dataset {
class DataSet;
}

namespace report {

class DataSetReportDataset : public ReportDataset {
public:
    DataSetReportDataset(QString userName, dataset::DataSet &data);

    dataset::DataSet &dataSet() const { return data_; }
    QString userName() const override { return userName_; }
    bool isOpen() const override;
    void open() override;
    void first() override;
    void next() override;
    bool eof() const override;
    int recordNo() const override;
    int recordCount() const override;
    QStringList fieldNames() const override;
    bool hasField(const QString &field) const override;
    QVariant value(const QString &field) const override;
    QByteArray bytes(const QString &field) const override;

private:
    QString userName_;
    dataset::DataSet &data_;
};

} // namespace report
