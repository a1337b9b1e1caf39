#pragma once
// Export of a built report to a PDF file: QPdfWriter draws the pages through the engine's
// page loop, then a finishing pass (PdfFinisher) rewrites the file object by object
// (document information, streams compressed, no encryption; pictures keep the encoding
// QPdfWriter gave them) in constant memory, whatever the number of pages.
#include <QString>
#include <functional>

class QFile;

namespace report {

class ReportEngine;

// The document's information (author, subject, title, creator) and the prefix of the
// hidden files written while exporting come from the program.
struct PdfExportSettings {
    QString author;
    QString subject;
    QString title;
    QString creator;
    QString temporaryPrefix = QStringLiteral(".pdf-export-"); // hidden files: prefix + XXXXXX.pdf
    bool showDialog = true;       // ask for the file name (no name preset)
    bool overwritePrompt = false; // an existing file is replaced without asking
    bool embeddedFonts = true;
    bool compressed = false; // the program passes False; the finished file is compressed either way
    // The export's stated JPEG quality. QPdfWriter stores pictures as JPEG at a quality of
    // its own and the finishing pass never encodes them again, so nothing reads it.
    int quality = 95;
    bool showProgress = true;
    int resolution = 600;         // dots per inch of the drawing
};

class PdfExport {
public:
    PdfExportSettings settings;
    // Asks for the file name when settings.showDialog is set; an empty answer means the
    // user dismissed the dialog. Tests (and callers without a window) set it to return
    // a fixed name. Without it (or with showDialog off) fileName is used.
    std::function<QString()> askFileName;
    QString fileName;
    // Progress 0..1: the pages up to PagesShare, then the finishing pass, often enough for
    // a window to keep painting; 1 only once the file is in place. False cancels the export.
    std::function<bool(double)> progress;
    static constexpr double PagesShare = 0.85;
    // Called with QPdfWriter's file (open for reading and writing) before the finishing
    // pass reads it; tests give the pass a file it does not know.
    std::function<void(QFile &)> pagesWritten;

    // Builds what is not built yet and writes the file. True when the export was
    // carried out; false when the dialog was dismissed, the user cancelled or the export
    // failed (errorString() then says why; a file that was being written is removed).
    bool execute(ReportEngine &engine);
    const QString &errorString() const { return error_; }

private:
    QString error_;
};

} // namespace report
