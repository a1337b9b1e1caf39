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

struct PrescriptionRun {
    PrescriptionRun(int count, int formsPerSheet = 3);
    std::unique_ptr<report::MemoryDataset> providers;
    std::unique_ptr<report::MemoryDataset> prescriptions;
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
