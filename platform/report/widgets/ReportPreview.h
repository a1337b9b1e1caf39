#pragma once
// The print preview: a modal window over a prepared report. It shows one page at a time
// (zoom 100 % at start), builds pages only as the reader reaches them, and prints through
// the system's print dialog or exports to PDF. Printing goes through the engine, which
// tells its afterPrintReport() listeners after each print.
#include <QDialog>
#include <functional>

class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QComboBox;
class QLineEdit;

namespace report {

class ReportEngine;
class PdfExport;
class PreviewPage;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // The engine must be prepared (ReportEngine::prepare) and outlive the window.
    explicit ReportPreview(ReportEngine &engine, QWidget *parent = nullptr);
    ~ReportPreview() override;

    int currentPage() const { return page_; }
    void setCurrentPage(int index);
    double zoom() const { return zoom_; }
    void setZoom(double factor);

    // Pages known so far; all of them once the report is built to its end.
    int knownPageCount() const;

    // Prints every page to the printer (set up by the caller) and reports success.
    bool printTo(QPrinter &printer);
    // The print button: the print dialog, then printTo. Tests replace the dialog with a
    // function that sets the printer up and answers whether to print.
    std::function<bool(QPrinter &)> setupPrinter;
    void printClicked();

    // The next page after the current one (wrapping to the first) with a text or barcode
    // containing the text, case-insensitively; -1 when no page has it. Builds pages as needed.
    int findText(const QString &text);

    // When set, the export button offers the PDF export through it.
    PdfExport *pdfExport = nullptr;

private:
    void updatePage();
    void updateCounter();

    ReportEngine &engine_;
    int page_ = 0;
    double zoom_ = 1.0;
    PreviewPage *view_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QSpinBox *pageBox_ = nullptr;
    QLabel *pageCount_ = nullptr;
    QComboBox *zoomBox_ = nullptr;
    QLineEdit *findEdit_ = nullptr;
};

} // namespace report
