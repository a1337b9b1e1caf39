#pragma once
// The window side of the PDF export: the file dialog (no name preset, no overwrite
// question) and a progress dialog while the file is written. Failures are shown in a
// message box; the result says whether the export was carried out.
#include "report/PdfExport.h"

class QWidget;

namespace report {

bool runPdfExport(PdfExport &exporter, ReportEngine &engine, QWidget *parent);

} // namespace report
