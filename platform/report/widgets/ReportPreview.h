#pragma once
// The print preview: a modal window over a prepared report. It shows one page at a time
// (zoom 100 % at start), builds pages only as the reader reaches them, and prints through
// the system's print dialog or exports to PDF. Printing goes through the engine, which
// tells its afterPrintReport() listeners after each print. The page setup chooses the
// paper that printing uses. A run can be saved to a file of the program's own format and
// opened again later: an opened run is shown, printed and exported from its own engine,
// so printing it tells the run's listeners nothing.
#include <QDialog>
#include <QPageLayout>
#include <functional>
#include <memory>

class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QComboBox;
class QLineEdit;

namespace report {

class ReportEngine;
class PdfExport;

// The extension of saved runs.
constexpr char RunFileExt[] = "mrw";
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

    // The report shown: the run the preview was opened on, or a run opened from a file.
    ReportEngine &engine() const { return *engine_; }

    // The page setup: Qt's page setup dialog on the paper printing will use. Its paper
    // and margins stay for the preview's printing, every page keeping its own turn, and
    // the pages are shown on that paper; invalid until the user changes something there.
    void pageSetupClicked();
    const QPageLayout &pageSetup() const { return pageSetup_; }

    // Save and open of a run. The file dialogs can be replaced by tests (save: true when
    // asking for a name to save under).
    std::function<QString(bool save)> askFileName;
    bool saveRun();
    bool openRun();

    // Prints every page to the printer (set up by the caller) and reports success.
    bool printTo(QPrinter &printer);
    // The print button: the print dialog, then printTo. Tests replace the dialog with a
    // function that sets the printer up and answers whether to print.
    std::function<bool(QPrinter &)> setupPrinter;
    void printClicked();
    // The name the preview's print jobs carry in the print system's queue; opening a saved
    // run replaces it with the file's name.
    QString jobName;

    // The next page after the current one (wrapping to the first) with a text or barcode
    // containing the text, case-insensitively; -1 when no page has it. Builds pages as needed.
    int findText(const QString &text);

    // When set, the export button offers the PDF export through it.
    PdfExport *pdfExport = nullptr;

private:
    void updatePage();
    void updateCounter();
    void showEngine(ReportEngine *engine);
    // Builds the run shown up to the page; false past its end (a failed run ends where its
    // error stopped it).
    bool builtPage(int index);

    ReportEngine *engine_;
    std::unique_ptr<ReportEngine> opened_;
    QPageLayout pageSetup_;
    int page_ = 0;
    double zoom_ = 1.0;
    PreviewPage *view_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QSpinBox *pageBox_ = nullptr;
    QLabel *pageCount_ = nullptr;
    QComboBox *zoomBox_ = nullptr;
    QLineEdit *findEdit_ = nullptr;
    QLabel *failure_ = nullptr; // says that the run shown is incomplete
};

} // namespace report
