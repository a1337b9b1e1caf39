#include "report/widgets/PdfExportDialog.h"

#include "report/ReportEngine.h"
#include "report/widgets/RunProgress.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopeGuard>

namespace report {

namespace {

QString askPdfFileName(QWidget *parent, const PdfExportSettings &settings)
{
    QFileDialog::Options options;
    if (!settings.overwritePrompt)
        options |= QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Eksport do PDF"), QString(),
                                        QStringLiteral("Plik PDF (*.pdf)"), nullptr, options);
}

// The name the export writes under: a name without an extension gets ".pdf".
QString targetName(const QString &name)
{
    return QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".pdf") : name;
}

} // namespace

bool runPdfExport(PdfExport &exporter, ReportEngine &engine, QWidget *parent)
{
    // The question and the progress set here belong to this call and its window: the
    // exporter lives on (in a preview, say) and must not keep them once the window has gone.
    const auto callersQuestion = exporter.askFileName;
    auto restore = qScopeGuard([&exporter, &callersQuestion] {
        exporter.askFileName = callersQuestion;
        exporter.progress = nullptr;
    });

    // The file question comes first and alone: nothing else of the export is on the screen
    // while the user names the file.
    QString target = exporter.fileName;
    if (exporter.settings.showDialog) {
        target = callersQuestion ? callersQuestion() : askPdfFileName(parent, exporter.settings);
        if (target.isEmpty())
            return false;
        exporter.askFileName = [target] { return target; };
    }
    target = targetName(target);
    const bool existed = QFileInfo::exists(target);

    // The progress window belongs to the writing: it starts its clock only now.
    std::unique_ptr<RunProgress> progress;
    bool stopped = false;
    if (exporter.settings.showProgress) {
        progress = std::make_unique<RunProgress>(QStringLiteral("Eksport do PDF"),
                                                 QStringLiteral("Eksport do pliku PDF\u2026"), parent);
        exporter.progress = [&progress, &stopped](double p) {
            stopped = !progress->update(p);
            return !stopped;
        };
    }
    const bool done = exporter.execute(engine);
    progress.reset();

    QString message;
    if (!done && stopped) {
        const QString shown = QDir::toNativeSeparators(target);
        message = existed ? QStringLiteral("Eksport do pliku PDF został przerwany. Plik \u201e%1\u201d pozostał bez zmian.").arg(shown)
                          : QStringLiteral("Eksport do pliku PDF został przerwany. Plik \u201e%1\u201d nie został zapisany.").arg(shown);
    } else if (!done) {
        message = exporter.errorString();
    }
    if (!message.isEmpty()) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Eksport do PDF"), message, QMessageBox::Ok, parent);
        box.exec();
    }
    return done;
}

} // namespace report
