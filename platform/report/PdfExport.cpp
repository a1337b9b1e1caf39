#include "report/PdfExport.h"

#include "core/ProgramName.h"
#include "report/PdfFinisher.h"
#include "report/PdfObject.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"
#include "report/ScratchFile.h"
#include "report/SharedLayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPdfWriter>

namespace report {

namespace {

// "<program>.report.pdf"
Q_LOGGING_CATEGORY(pdfExportLog, [] {
    static const QByteArray name = core::programToken().toUtf8() + ".report.pdf";
    return name.constData();
}())

// Progress stays below its end until the file is in place.
constexpr double BeforeTheEnd = 0.999;

void setUp(QPdfWriter &writer, const PdfExportSettings &settings)
{
    writer.setResolution(settings.resolution);
    writer.setTitle(settings.title);
    writer.setCreator(settings.creator);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
}

} // namespace

bool PdfExport::execute(ReportEngine &engine)
{
    error_.clear();
    QString target = fileName;
    if (settings.showDialog && askFileName) {
        target = askFileName();
        if (target.isEmpty())
            return false;
    }
    if (target.isEmpty()) {
        error_ = QStringLiteral("Nie podano nazwy pliku PDF");
        return false;
    }
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".pdf");

    // The pages and the finished file are written beside the target, under no name where
    // the system allows it; the finished file takes the target's place only when
    // everything was written.
    const QString dir = QFileInfo(target).absolutePath();
    ScratchFile raw(dir, settings.temporaryPrefix);
    ScratchFile finished(dir, settings.temporaryPrefix);
    if (!raw.open() || !finished.open()) {
        error_ = QStringLiteral("Nie można zapisać pliku w folderze \u201e%1\u201d").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    // The callback sees one rising value over the pages and the finishing pass.
    double reached = 0;
    const auto report = [this, &reached](double value) {
        reached = qBound(reached, value, BeforeTheEnd);
        return !progress || progress(reached);
    };
    const ReportEngine::PageProgress pageProgress = [&report](int, double p) { return report(p * PagesShare); };
    try {
        bool carriedOut = false;
        LayerPlan layers;
        {
            QPdfWriter writer(&raw.file());
            setUp(writer, settings);
            carriedOut = renderLayeredPages(engine, writer, layers, pageProgress);
        }
        if (!carriedOut) {
            error_ = QStringLiteral("Eksport przerwany");
            return false;
        }
        if (!raw.file().flush())
            throw ReportError(QStringLiteral("Nie można zapisać pliku \u201e%1\u201d: %2")
                                  .arg(QDir::toNativeSeparators(target), raw.file().errorString()));
        if (pagesWritten)
            pagesWritten(raw.file());
        try {
            const auto passProgress = [&report](double p) { return report(PagesShare + p * (1 - PagesShare)); };
            if (!PdfFinisher(raw.file(), finished.file(), QDir::toNativeSeparators(target), settings, &layers,
                             passProgress)
                     .run()) {
                error_ = QStringLiteral("Eksport przerwany");
                return false;
            }
        } catch (const PdfShapeError &e) {
            // A file of a shape the finishing pass does not know (a newer QPdfWriter, say):
            // the pages as QPdfWriter draws them are correct, only bigger.
            qCWarning(pdfExportLog).noquote() << e.message() << "- the file is written as QPdfWriter gives it";
            if (!finished.file().resize(0) || !finished.file().seek(0))
                throw ReportError(QStringLiteral("Nie można zapisać pliku \u201e%1\u201d: %2")
                                      .arg(QDir::toNativeSeparators(target), finished.file().errorString()));
            QPdfWriter writer(&finished.file());
            setUp(writer, settings);
            const double from = reached; // the pages once more, over what is left of the bar
            const ReportEngine::PageProgress again = [&report, from](int, double p) {
                return report(from + p * (1 - from));
            };
            if (!engine.renderPages(writer, again)) {
                error_ = QStringLiteral("Eksport przerwany");
                return false;
            }
        }
        // One rename puts the new file in place of an existing one, so a failure leaves
        // the old file as it was.
        if (!finished.commit(target)) {
            error_ = (QFileInfo::exists(target) ? QStringLiteral("Nie można zastąpić pliku \u201e%1\u201d: %2")
                                                : QStringLiteral("Nie można zapisać pliku \u201e%1\u201d: %2"))
                         .arg(QDir::toNativeSeparators(target), finished.errorString());
            return false;
        }
        if (progress)
            progress(1); // the file is in place: too late to stop
        return true;
    } catch (const core::Error &e) {
        error_ = e.message();
        return false;
    }
}

} // namespace report
