#pragma once
// What the report engine needs of a dataset. The program wraps its datasets in this
// interface under the user name templates know them by ("Recepty", ...). The engine opens
// a closed dataset, walks a master-data band from the first row to the last and leaves
// the dataset open; other datasets are read at their current row.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace report {

class ReportDataset {
public:
    virtual ~ReportDataset() = default;

    virtual QString userName() const = 0;
    virtual bool isOpen() const = 0;
    virtual void open() = 0;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    // Row number of the current row from 0; -1 when closed or empty.
    virtual int recordNo() const = 0;
    virtual int recordCount() const = 0;
    virtual QStringList fieldNames() const = 0;
    virtual bool hasField(const QString &field) const { return fieldNames().contains(field); }
    // Value of a field at the current row; a null QVariant for NULL.
    virtual QVariant value(const QString &field) const = 0;
    // Raw bytes of a field (pictures, RTF); by default the value's bytes.
    virtual QByteArray bytes(const QString &field) const { return value(field).toByteArray(); }
};

// A dataset held in memory: rows of values by field. Tests and small fixed lists use it.
class MemoryDataset : public ReportDataset {
public:
    MemoryDataset(QString userName, QStringList fields);

    void addRow(const QVariantList &values);
    void setOpen(bool open) { open_ = open; if (!open) row_ = 0; }
    // Moves to a row by number (clamped); used to place the cursor of a detail dataset.
    void setRecordNo(int row);
    int openCount() const { return openCount_; }

    QString userName() const override { return userName_; }
    bool isOpen() const override { return open_; }
    void open() override { open_ = true; row_ = 0; ++openCount_; }
    void first() override { row_ = 0; }
    void next() override { if (row_ < int(rows_.size())) ++row_; }
    bool eof() const override { return !open_ || row_ >= int(rows_.size()); }
    int recordNo() const override { return eof() ? -1 : row_; }
    int recordCount() const override { return open_ ? int(rows_.size()) : 0; }
    QStringList fieldNames() const override { return fields_; }
    QVariant value(const QString &field) const override;

private:
    QString userName_;
    QStringList fields_;
    std::vector<QVariantList> rows_;
    bool open_ = false;
    int row_ = 0;
    int openCount_ = 0;
};

} // namespace report
