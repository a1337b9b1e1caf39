#pragma once
// The window side of the PDF export. The file question comes first and alone (no name
// preset, no overwrite question); only once the file is named does the writing begin,
// with a progress window whose "Przerwij" stops it and leaves any file of that name as it
// was. A stopped or failed export is explained in a message box; the result says whether
// the export was carried out.
#include "report/PdfExport.h"

class QWidget;

namespace report {

bool runPdfExport(PdfExport &exporter, ReportEngine &engine, QWidget *parent);

} // namespace report
