#include "report/widgets/PdfExportDialog.h"

#include "report/ReportEngine.h"
#include "report/widgets/MessageBoxHook.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>
#include <QScopeGuard>

namespace report {

bool runPdfExport(PdfExport &exporter, ReportEngine &engine, QWidget *parent)
{
    // The file question and the progress asked here belong to this call and its window:
    // the exporter lives on and must not keep them once the window has gone.
    const bool ownQuestion = exporter.settings.showDialog && !exporter.askFileName;
    auto restore = qScopeGuard([&exporter, ownQuestion] {
        if (ownQuestion)
            exporter.askFileName = nullptr;
        exporter.progress = nullptr;
    });
    if (ownQuestion) {
        exporter.askFileName = [parent, &exporter]() {
            QFileDialog::Options options;
            if (!exporter.settings.overwritePrompt)
                options |= QFileDialog::DontConfirmOverwrite;
            return QFileDialog::getSaveFileName(parent, QStringLiteral("Eksport do PDF"), QString(),
                                                QStringLiteral("Plik PDF (*.pdf)"), nullptr, options);
        };
    }
    std::unique_ptr<QProgressDialog> dialog;
    if (exporter.settings.showProgress) {
        dialog = std::make_unique<QProgressDialog>(QStringLiteral("Eksport do pliku PDF\u2026"),
                                                   QStringLiteral("Przerwij"), 0, 1000, parent);
        dialog->setWindowTitle(QStringLiteral("Eksport do PDF"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(300);
        exporter.progress = [&dialog](double p) {
            dialog->setValue(qBound(0, int(p * 1000), 999));
            QApplication::processEvents();
            return !dialog->wasCanceled();
        };
    }
    const bool done = exporter.execute(engine);
    dialog.reset();
    if (!done && !exporter.errorString().isEmpty() && exporter.errorString() != QStringLiteral("Eksport przerwany")) {
        showMessage(exporter.errorString(), QStringLiteral("Eksport do PDF"), MessageButtons::Ok, parent);
    }
    return done;
}

} // namespace report
