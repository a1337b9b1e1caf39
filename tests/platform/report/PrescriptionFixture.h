#pragma once
// A provider and a run of prescription numbers as the program hands them to the report:
// the datasets "Świadczeniodawcy" and "Recepty" (rows in print order for pads) and the
// program's report variables. Shared by the report tests and the report benchmark.
#include "report/ReportDataset.h"
#include "report/ReportEngine.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace fixture {

// A valid 22-digit prescription number with its check digit (serial within the range).
QString prescriptionNumber(int serial);

// The order in which a run of n numbers reaches the report: sorted by pad key, then by
// number, with s forms a sheet (stacking on).
QStringList padOrder(const QStringList &numbers, int formsPerSheet);

// The run "Recepty": numbers in print order with their pad key, other fields derived.
// Holds one text per row, so that a long run measures the engine, not the fixture.
class RunDataset : public report::ReportDataset {
public:
    void addRow(const QString &number, int sortKey) { rows_.push_back({number, sortKey}); }
    QString userName() const override { return QStringLiteral("Recepty"); }
    bool isOpen() const override { return open_; }
    void open() override { open_ = true; row_ = 0; }
    void first() override { row_ = 0; }
    void next() override { if (row_ < int(rows_.size())) ++row_; }
    bool eof() const override { return !open_ || row_ >= int(rows_.size()); }
    int recordNo() const override { return eof() ? -1 : row_; }
    int recordCount() const override { return open_ ? int(rows_.size()) : 0; }
    QStringList fieldNames() const override;
    QVariant value(const QString &field) const override;

private:
    struct Row {
        QString number;
        int sortKey;
    };
    std::vector<Row> rows_;
    bool open_ = false;
    int row_ = 0;
};

struct PrescriptionRun {
    PrescriptionRun(int count, int formsPerSheet = 3);
    std::unique_ptr<report::MemoryDataset> providers;
    std::unique_ptr<RunDataset> prescriptions;
    QStringList numbers;    // in number order
    bool frames = true;
    bool cuttingLines = true;
    bool cover = true;
    QString footer = QStringLiteral("Drukarnia Przykładowa s.c., ul. Drukarska 5, 90-001 Łódź\r\nzam. 123/2026, nakład 3000 egz.");

    static QString regonCode() { return QStringLiteral("21234567890001"); }
    static QString pwzCode() { return QStringLiteral("3012345677"); }
    // Registers the datasets and the value-request handler with the engine.
    void attach(report::ReportEngine &engine);
};

QString defaultTemplatePath();

} // namespace fixture
