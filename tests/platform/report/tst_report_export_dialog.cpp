// The window side of the PDF export: a supplied file name skips the dialog, the progress
// dialog runs while pages are written, and a failed export shows its reason in a message
// box and reports that it was not carried out.
#include "PrescriptionFixture.h"
#include "report/widgets/PdfExportDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace report;

class TestReportExportDialog : public QObject {
    Q_OBJECT
private slots:
    void exportsWithProgressAndReportsFailure()
    {
        fixture::PrescriptionRun run(30);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        run.attach(engine);
        engine.prepare();

        QTemporaryDir dir;
        PdfExport exporter;
        const QString file = dir.filePath("eksport.pdf");
        exporter.askFileName = [file] { return file; };
        QVERIFY(runPdfExport(exporter, engine, nullptr));
        QVERIFY(QFileInfo(file).size() > 0);

        QString shown;
        QTimer::singleShot(0, [&shown] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                QCOMPARE(box->icon(), QMessageBox::NoIcon);
                box->accept();
            }
        });
        exporter.askFileName = [&dir] { return dir.filePath("brak/eksport.pdf"); };
        QVERIFY(!runPdfExport(exporter, engine, nullptr));
        QVERIFY2(shown.contains(QStringLiteral("Nie można zapisać")), qPrintable(shown));
    }

    void fileQuestionStaysWithItsWindow()
    {
        fixture::PrescriptionRun run(1);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(fixture::defaultTemplatePath()));
        run.attach(engine);
        engine.prepare();

        // The exporter outlives the window the export was started from (a preview): the
        // file dialog asked over that window must not be asked over it again later.
        PdfExport exporter;
        exporter.settings.showDialog = true;
        QWidget window;
        bool asked = false;
        QTimer::singleShot(0, [&asked] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                asked = true;
                dialog->close(); // no file chosen
            }
        });
        QVERIFY(!runPdfExport(exporter, engine, &window));
        QVERIFY(asked);
        QVERIFY(!exporter.askFileName);
        QVERIFY(!exporter.progress);
    }
};

QTEST_MAIN(TestReportExportDialog)
#include "tst_report_export_dialog.moc"
