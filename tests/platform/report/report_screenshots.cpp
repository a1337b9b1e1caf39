// Not a test: the designer on the default template with a provider's data (as it prints,
// barcodes and logo included) and the preview's page setup, for the documentation. Run
// under an X server with a window manager; the pictures go to the folder named on the
// command line.
#include "PrescriptionFixture.h"
#include "ReportTestSupport.h"
#include "report/widgets/DesignerView.h"
#include "report/widgets/ReportDesigner.h"
#include "report/widgets/MessageBoxHook.h"
#include "report/widgets/ReportPreview.h"
#include "widgets/OfficeStyle.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Morvela - seryjne drukowanie recept"));
    widgets::office::apply(app);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    fixture::PrescriptionRun run(9);
    run.prescriptions->open();
    report::ReportEngine engine;
    engine.loadFromFile(fixture::defaultTemplatePath());
    run.attach(engine);

    {
        report::ReportDesigner designer(engine, {});
        designer.resize(1500, 950);
        designer.show();
        if (auto *pages = designer.findChild<QComboBox *>())
            pages->setCurrentIndex(1); // the forms
        designer.select({1, 2, 6});    // the provider's logo
        if (auto *scroll = designer.findChild<QScrollArea *>())
            scroll->ensureVisible(0, 0);
        QTest::qWait(500);
        designer.grab().save(dir + QStringLiteral("/designer-default-template.png"));
        designer.model().setModified(false);
    }

    engine.prepare();
    report::ReportPreview preview(engine);
    preview.resize(1500, 950);
    preview.show();
    preview.setCurrentPage(1); // a sheet of forms
    QTest::qWait(300);
    QTimer::singleShot(800, [&dir] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            const QRect all = QGuiApplication::primaryScreen()->geometry();
            QGuiApplication::primaryScreen()
                ->grabWindow(0, 0, 0, all.width(), all.height())
                .save(dir + QStringLiteral("/preview-page-setup.png"));
            dialog->close();
        }
    });
    preview.pageSetupClicked();

    // A run whose building stopped at row 7 (a picture that cannot be read): the preview
    // after the reader has gone to its end.
    {
        const QByteArray png = reporttest::pngOf(QSize(200, 100), QColor(40, 70, 140));
        report::MemoryDataset rows(QStringLiteral("Recepty"), {QStringLiteral("REC_Numer"), QStringLiteral("Logo")});
        for (int row = 1; row <= 9; ++row)
            rows.addRow({run.numbers.value(row - 1), row == 7 ? QByteArray("to nie jest obraz") : png});
        report::ReportEngine failing;
        failing.loadFromData(
            "<report version=\"1\"><page paper=\"A4\" orientation=\"landscape\" left=\"0\" top=\"0\" right=\"0\" "
            "bottom=\"0\" columns=\"3\" columnWidth=\"99\"><band type=\"masterData\" name=\"D\" dataset=\"Recepty\" "
            "height=\"210\"><text name=\"Numer\" x=\"10\" y=\"10\" width=\"80\" height=\"8\" size=\"12\">"
            "[Recepty.\"REC_Numer\"]</text><picture name=\"Logo\" x=\"10\" y=\"25\" width=\"60\" height=\"30\" "
            "source=\"Recepty.&quot;Logo&quot;\"/></band></page></report>");
        failing.addDataset(&rows);
        failing.prepare();
        report::setMessageBoxFunction([](const QString &, const QString &, report::MessageButtons) { return 1; });
        report::ReportPreview shown(failing);
        shown.resize(1500, 950);
        shown.show();
        shown.setCurrentPage(100); // to the end: building stops at row 7
        QTest::qWait(500);
        shown.grab().save(dir + QStringLiteral("/preview-failed-run.png"));
        report::setMessageBoxFunction({});
    }
    return 0;
}
